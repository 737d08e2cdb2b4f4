# Runs the TONE3000 test binaries whole and fails when their output holds any of the secrets they
# use (every token, code and verifier of those tests starts with "SECRET"). The output itself is
# not shown, so a failure here leaks nothing either.
string(REPLACE "|" ";" binaries "${BINARIES}")
foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${binary} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${out}${err}" "SECRET" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "the output of ${binary} holds a secret")
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${binary} failed (${result}); run it on its own to see why")
    endif()
endforeach()
