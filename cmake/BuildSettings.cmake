# Settings that the product fixes at build time (service addresses, identifiers,
# keys). Production values are the defaults; the test build overrides them with
# -D on the command line (see scripts/test). Code reads them from the generated
# header "zuvo_build_settings.hpp" through the target zuvo_build_settings.
option(ZUVO_TEST_BUILD "Point every service address at loopback test peers" OFF)
option(ZUVO_WITH_UI "Build the web user interface (npm) into the embedded table" ON)

set(ZUVO_APP_IDENTIFIER "com.zuvo.client" CACHE STRING "Application identifier (data folder name)")
set(ZUVO_PIPE_DIR "/run/zuvo" CACHE STRING "Folder holding the daemon's socket")
set(ZUVO_SETTINGS_FILE "/var/lib/zuvo/settings.json" CACHE STRING "Machine-wide settings file")

# Bundle updates: the update server's base address (no trailing "/"), the path
# segment of the check, and the base64 Ed25519 key that verifies manifests. The
# release key must be supplied by the release build; the default verifies nothing
# that anyone can sign. The test build verifies with the public half of the test
# pair below, whose seed tools/fake-update-server signs with; the pair lives here
# only. Nothing listens on the test build's base address: tests give the manager
# the fake server's address.
set(ZUVO_OTA_TEST_SIGNING_SEED "10KBLykVV9/5LwqxJ4HUbIO6m25reIsIVLOPNA/71/Y=")
set(ZUVO_OTA_TEST_PUBLIC_KEY "VJJfs7lnz41jKulLpuPuyAmywfXnT/buWM932WMOdhk=")
if(ZUVO_TEST_BUILD)
  set(zuvo_ota_base_url_default "http://127.0.0.1:9")
  set(zuvo_ota_public_key_default "${ZUVO_OTA_TEST_PUBLIC_KEY}")
else()
  set(zuvo_ota_base_url_default "https://updates.zuvo.app")
  set(zuvo_ota_public_key_default "FQYPKhN5Y3a+Xfcl3KHVAgjt5PGotubgZ0fCYgz5fG4=")
endif()
set(ZUVO_OTA_BASE_URL "${zuvo_ota_base_url_default}" CACHE STRING "Bundle update server base address")
set(ZUVO_OTA_CHECK_SEGMENT "shell-ota" CACHE STRING "Path segment of the bundle update check")
set(ZUVO_OTA_PUBLIC_KEY "${zuvo_ota_public_key_default}" CACHE STRING "Bundle manifest verification key (base64)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zuvo_build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/zuvo_build_settings.hpp @ONLY)
add_library(zuvo_build_settings INTERFACE)
target_include_directories(zuvo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
