# Settings that the product fixes at build time (service addresses, identifiers,
# keys). Production values are the defaults; the test build overrides them with
# -D on the command line (see scripts/test). Code reads them from the generated
# header "zuvo_build_settings.hpp" through the target zuvo_build_settings.
option(ZUVO_TEST_BUILD "Point every service address at loopback test peers" OFF)
option(ZUVO_WITH_UI "Build the web user interface (npm) into the embedded table" ON)

set(ZUVO_APP_IDENTIFIER "com.zuvo.client" CACHE STRING "Application identifier (data folder name)")
set(ZUVO_PIPE_DIR "/run/zuvo" CACHE STRING "Folder holding the daemon's socket")
set(ZUVO_SETTINGS_FILE "/var/lib/zuvo/settings.json" CACHE STRING "Machine-wide settings file")

configure_file(${CMAKE_CURRENT_LIST_DIR}/zuvo_build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/zuvo_build_settings.hpp @ONLY)
add_library(zuvo_build_settings INTERFACE)
target_include_directories(zuvo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
