# The plug-in and the standalone program over Debian's JUCE. The shared-code target
# "Quorvane" is the one static library of JUCE plus the project's JUCE-side code: the
# VST3 module, the standalone program, the tests and the tools all link it, so JUCE is
# compiled exactly once.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
pkg_check_modules(QUORVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libcurl libpng libjpeg zlib freetype2 fontconfig alsa x11 xext xinerama xrandr xcursor libcrypto)

juce_add_plugin(Quorvane
    PRODUCT_NAME "Quorvane"
    COMPANY_NAME "Tovrel Quorvane"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Tvrl
    PLUGIN_CODE Qrvn
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The pictures and the notices text, compiled in table order (the lookups' lists follow it).
# They are drawn by tools/artgen and committed; the build only embeds them.
set(QUORVANE_RESOURCE_FILES
    resources/ravolt.png
    resources/dorne.png
    resources/lumiska.png
    resources/tolva.png
    resources/nisk.png
    resources/fremola.png
    resources/quen.png
    resources/selm.png
    resources/cork-dark-landscape.png
    resources/knob.png
    resources/foot.png
    resources/nail_0.png
    resources/nail_1.png
    resources/nail_2.png
    resources/nail_3.png
    resources/plate_selm.png
    resources/plate_dorne.png
    resources/plate_quen.png
    resources/plate_tolva.png
    resources/plate_fremola.png
    resources/plate_ravolt.png
    resources/plate_nisk.png
    resources/plate_lumiska.png
    resources/ACKNOWLEDGEMENTS.txt)
# The third-party components compiled in or linked, one section each of ACKNOWLEDGEMENTS.txt in
# this order (tools/make-acknowledgements.py writes it; the board's tests hold it to this list).
set(QUORVANE_NOTICE_COMPONENTS
    "JUCE"
    "VST3 SDK (in JUCE's modules)"
    "Eigen"
    "nlohmann/json"
    "FFTW (single precision)"
    "libcurl"
    "libpng"
    "libjpeg-turbo"
    "zlib"
    "FreeType"
    "Fontconfig"
    "ALSA library"
    "X11 client libraries")
list(TRANSFORM QUORVANE_RESOURCE_FILES PREPEND ${PROJECT_SOURCE_DIR}/)
juce_add_binary_data(QuorvaneResources NAMESPACE quorvane_resources HEADER_NAME QuorvaneResources.h
    SOURCES ${QUORVANE_RESOURCE_FILES})
# JUCE's step depends only on its list of names; a redrawn picture must be embedded again too.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_QuorvaneResources/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${QUORVANE_RESOURCE_FILES})

# The amp-capture pedal face's body photograph, drawn by tools/artgen too, compiled on its own
# so the board's table above keeps its entries.
set(GALDRIS_FACE_PHOTO ${PROJECT_SOURCE_DIR}/resources/galdris-face.jpg)
juce_add_binary_data(GaldrisFacePhoto NAMESPACE galdris_face_photo HEADER_NAME GaldrisFacePhoto.h
    SOURCES ${GALDRIS_FACE_PHOTO})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_GaldrisFacePhoto/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${GALDRIS_FACE_PHOTO})

# Each folder with its sub-folders.
set(QUORVANE_JUCE_FOLDERS board board_ui galdris galdris_ui t3k tovrel platform standalone)
set(QUORVANE_JUCE_SOURCES)
foreach(folder IN LISTS QUORVANE_JUCE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND QUORVANE_JUCE_SOURCES ${folder_sources})
endforeach()
target_sources(Quorvane PRIVATE ${QUORVANE_JUCE_SOURCES})
# Our sources get our warnings and sanitizers; JUCE's module sources in the same target don't.
set_source_files_properties(${QUORVANE_JUCE_SOURCES} PROPERTIES
    COMPILE_OPTIONS "${QUORVANE_WARNING_FLAGS};${QUORVANE_SANITIZE_FLAGS}")
target_include_directories(Quorvane PUBLIC ${PROJECT_SOURCE_DIR})

# The TONE3000 service's origin and publishable key. Empty unless given: such a build reaches no
# service (every request fails as unreachable).
set(QUORVANE_T3K_BASE_URL "" CACHE STRING "TONE3000 service origin (https, no trailing slash)")
set(QUORVANE_T3K_CLIENT_ID "" CACHE STRING "TONE3000 publishable key, the OAuth client id")
# Hosts besides the service's own origin that may receive the user's bearer token with a model
# download (https only; separated by commas). Empty: the token goes to the service alone.
set(QUORVANE_T3K_TOKEN_HOSTS "" CACHE STRING "Extra hosts that get the TONE3000 token on downloads")
# The TONE3000 support address the account-deletion notice mails. Empty unless given: the mail
# link then names no recipient.
set(QUORVANE_T3K_SUPPORT_MAIL "" CACHE STRING "TONE3000 support mail address for account deletion")
target_compile_definitions(Quorvane PRIVATE
    QUORVANE_T3K_SUPPORT_MAIL="${QUORVANE_T3K_SUPPORT_MAIL}"
    QUORVANE_T3K_BASE_URL="${QUORVANE_T3K_BASE_URL}"
    QUORVANE_T3K_CLIENT_ID="${QUORVANE_T3K_CLIENT_ID}"
    QUORVANE_T3K_TOKEN_HOSTS="${QUORVANE_T3K_TOKEN_HOSTS}")

# The maker's versions document (its "/versions.json" over https). Empty unless given: such a
# build runs no update check.
set(QUORVANE_VERSIONS_URL "" CACHE STRING "Address of the maker's versions document (https)")
target_compile_definitions(Quorvane PRIVATE QUORVANE_VERSIONS_URL="${QUORVANE_VERSIONS_URL}")

# PUBLIC, so that every test and tool sees the module headers exactly as the library was built.
target_compile_definitions(Quorvane PUBLIC
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    # JACK beside ALSA; JUCE opens libjack at run time, so only its header is needed to build.
    JUCE_JACK=1
    # The standalone program's application, window and holder are ours (standalone/).
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

target_link_libraries(Quorvane
    PRIVATE
        QuorvaneResources
        GaldrisFacePhoto
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_cryptography
        juce::juce_dsp
    PUBLIC
        quorvane_engines
        quorvane_neural
        PkgConfig::QUORVANE_SYSTEM_LIBS
        juce::juce_recommended_config_flags)

foreach(module IN ITEMS juce_audio_utils juce_audio_processors juce_audio_formats juce_audio_devices
        juce_gui_extra juce_gui_basics juce_graphics juce_events juce_data_structures juce_core
        juce_cryptography juce_dsp juce_audio_basics)
    set_target_properties(${module} PROPERTIES SYSTEM TRUE)
endforeach()

# A target that uses the shared code without being a plug-in wrapper (tests, tools).
# JUCE's headers come in as system headers, so our warnings stay about our code.
function(quorvane_link_juce target)
    target_include_directories(${target} SYSTEM PRIVATE
        "$<FILTER:$<TARGET_PROPERTY:Quorvane,INCLUDE_DIRECTORIES>,EXCLUDE,^${PROJECT_SOURCE_DIR}$>")
    target_link_libraries(${target} PRIVATE Quorvane)
endfunction()
