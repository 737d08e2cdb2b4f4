# What every target of ours shares: the sanitizer flags, the warnings, and one way to make an
# executable out of a folder of sources (tests, tools, benchmarks).

# Sanitizers instrument the project's own code; JUCE's modules are linked uninstrumented (a
# sanitized JUCE takes many minutes to compile and is not what the tests examine).
set(QUORVANE_SANITIZE_FLAGS)
if(QUORVANE_SANITIZE STREQUAL "address")
    set(QUORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(QUORVANE_SANITIZE STREQUAL "thread")
    set(QUORVANE_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(QUORVANE_SANITIZE)
    message(FATAL_ERROR "QUORVANE_SANITIZE is '${QUORVANE_SANITIZE}': use 'address', 'thread' or nothing.")
endif()

# Our own sources only: JUCE's modules and Debian's headers are included as system headers.
set(QUORVANE_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic)
if(QUORVANE_WERROR)
    list(APPEND QUORVANE_WARNING_FLAGS -Werror)
endif()

# The flags of our own code, for a target whose every source is ours.
function(quorvane_own_target target)
    target_compile_options(${target} PRIVATE ${QUORVANE_WARNING_FLAGS} ${QUORVANE_SANITIZE_FLAGS})
endfunction()

# quorvane_add_executable(NAME [JUCE] [LIBS ...] SOURCES ...): one executable of ours, landing in
# build/bin; JUCE links it to the shared JUCE code.
function(quorvane_add_executable name)
    cmake_parse_arguments(ARG "JUCE" "" "LIBS;SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    quorvane_own_target(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(ARG_JUCE)
        quorvane_link_juce(${name})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_BIN_DIR})
endfunction()

# quorvane_add_executable_folder(NAME FOLDER [JUCE] [RECURSE] [LIBS ...] [SOURCES ...]
# [EXCLUDE ...]): one executable from the .cpp files of FOLDER (and its sub-folders with
# RECURSE) less those EXCLUDE names relative to it, plus SOURCES. Makes nothing for an empty folder.
function(quorvane_add_executable_folder name folder)
    cmake_parse_arguments(ARG "JUCE;RECURSE" "" "LIBS;SOURCES;EXCLUDE" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    endif()
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${excluded})
    endforeach()
    if(NOT sources)
        return()
    endif()
    set(juce)
    if(ARG_JUCE)
        set(juce JUCE)
    endif()
    quorvane_add_executable(${name} ${juce} LIBS ${ARG_LIBS} SOURCES ${sources} ${ARG_SOURCES})
endfunction()
