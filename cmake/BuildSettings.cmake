# Settings that the product fixes at build time (service addresses, identifiers,
# keys). Production values are the defaults; the test build (ZUVO_TEST_BUILD, see
# scripts/test) and the demo build of scripts/run (ZUVO_DEMO_BUILD, below) point them
# at loopback stand-ins, and -D on the command line overrides any. Code reads them from the generated
# header "zuvo_build_settings.hpp" through the target zuvo_build_settings.
option(ZUVO_TEST_BUILD "Point every service address at loopback test peers" OFF)
option(ZUVO_WITH_UI "Build the web user interface (npm) into the embedded table" ON)
# The demo build of scripts/run: the client against the local stand-ins that the
# script starts (cmake/StandIns.cmake tells it what this build compiled in), on fixed
# loopback ports of its own, ten above the test build's (47811 the account service,
# 47812 the speed-test server, 47814 the servers' ping listener, 47815 the bundle
# update server, 47816 the program update server), so that a demo never meets a
# test run. It is a client of its own: its application identifier keeps its data
# folder, credentials, single-instance name and start-at-login entry apart from an
# installed client's, its pipe folder and settings file lie in the build folder, it
# reports crashes nowhere, and it checks for bundle updates every minute.
option(ZUVO_DEMO_BUILD "Point every service address at the local stand-ins of scripts/run" OFF)
if(ZUVO_TEST_BUILD AND ZUVO_DEMO_BUILD)
  message(FATAL_ERROR "ZUVO_TEST_BUILD and ZUVO_DEMO_BUILD exclude each other")
endif()

if(ZUVO_DEMO_BUILD)
  set(zuvo_app_identifier_default "com.zuvo.client.demo")
else()
  set(zuvo_app_identifier_default "com.zuvo.client")
endif()
set(ZUVO_APP_IDENTIFIER "${zuvo_app_identifier_default}" CACHE STRING
  "Application identifier (data folder name)")
# The test build's program looks for the daemon in a folder of the build, where the
# tests that run it start the fake daemon; so does the demo build's.
if(ZUVO_TEST_BUILD OR ZUVO_DEMO_BUILD)
  set(zuvo_pipe_dir_default "${CMAKE_BINARY_DIR}/pipe")
else()
  set(zuvo_pipe_dir_default "/run/zuvo")
endif()
set(ZUVO_PIPE_DIR "${zuvo_pipe_dir_default}" CACHE STRING "Folder holding the daemon's socket")
# The test build's machine-wide settings file lies in the build folder too, where a
# test that needs a setting writes it (holding the resource lock below); so does the
# demo build's.
if(ZUVO_TEST_BUILD)
  set(zuvo_settings_file_default "${CMAKE_BINARY_DIR}/settings.json")
  if("$CACHE{ZUVO_SETTINGS_FILE}" STREQUAL "/var/lib/zuvo/settings.json")
    unset(ZUVO_SETTINGS_FILE CACHE)
  endif()
elseif(ZUVO_DEMO_BUILD)
  set(zuvo_settings_file_default "${CMAKE_BINARY_DIR}/settings.json")
else()
  set(zuvo_settings_file_default "/var/lib/zuvo/settings.json")
endif()
set(ZUVO_SETTINGS_FILE "${zuvo_settings_file_default}" CACHE STRING "Machine-wide settings file")

# Bundle updates: the update server's base address (no trailing "/"), the path
# segment of the check, and the base64 Ed25519 key that verifies manifests. The
# release key must be supplied by the release build; the default verifies nothing
# that anyone can sign. The test build asks tools/fake-update-server on its fixed
# port and verifies with the public half of the test pair below, whose seed the
# fake signs with; the pair lives here only.
set(ZUVO_OTA_TEST_SIGNING_SEED "10KBLykVV9/5LwqxJ4HUbIO6m25reIsIVLOPNA/71/Y=")
set(ZUVO_OTA_TEST_PUBLIC_KEY "VJJfs7lnz41jKulLpuPuyAmywfXnT/buWM932WMOdhk=")
# Program self-updates (settings in shell/config): the test build verifies releases
# with this minisign pair, the seed and key id of its secret half and the base64 of
# its public-key file; the fake update server signs with the seed.
set(ZUVO_UPDATER_TEST_SIGNING_SEED "6bqpr86CBiXvggkp4EwwVX1N+sMfQRgNpnIAJ2yjwdM=")
set(ZUVO_UPDATER_TEST_KEY_ID "B5BB3C0917E3099A")
set(ZUVO_UPDATER_TEST_PUBLIC_KEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEI1QkIzQzA5MTdFMzA5OUEKUldTYUNlTVhDVHk3dFh3OVhybk50RGNaMm5Ea1VYd1FjOFBNTExkbm1qVkpKeHNuVVJiRm9BdVgK")
if(ZUVO_TEST_BUILD)
  set(zuvo_ota_base_url_default "http://127.0.0.1:47805")
  set(zuvo_ota_public_key_default "${ZUVO_OTA_TEST_PUBLIC_KEY}")
  # Caches configured before the fake's fixed port keep the old address otherwise.
  if("$CACHE{ZUVO_OTA_BASE_URL}" STREQUAL "http://127.0.0.1:9")
    unset(ZUVO_OTA_BASE_URL CACHE)
  endif()
elseif(ZUVO_DEMO_BUILD)
  set(zuvo_ota_base_url_default "http://127.0.0.1:47815")
  set(zuvo_ota_public_key_default "${ZUVO_OTA_TEST_PUBLIC_KEY}")
else()
  set(zuvo_ota_base_url_default "https://updates.zuvo.app")
  set(zuvo_ota_public_key_default "FQYPKhN5Y3a+Xfcl3KHVAgjt5PGotubgZ0fCYgz5fG4=")
endif()
set(ZUVO_OTA_BASE_URL "${zuvo_ota_base_url_default}" CACHE STRING "Bundle update server base address")
set(ZUVO_OTA_CHECK_SEGMENT "shell-ota" CACHE STRING "Path segment of the bundle update check")
set(ZUVO_OTA_PUBLIC_KEY "${zuvo_ota_public_key_default}" CACHE STRING "Bundle manifest verification key (base64)")
# The page's service addresses and timings, handed to it by the shell at document
# start (the page hard-codes none). The test build names loopback stand-ins on
# fixed ports, since the program has no other way to learn them: 47801 the account
# service (the website), 47802 the speed-test server (every provider and the
# resolver), 47803 the crash sink, 47804 the servers' ping listener, 47805 the
# bundle update server and 47806 the program update server (both
# tools/fake-update-server). Tests that listen on these ports, or start the real
# program against them (or the fake daemon in the build's pipe folder), hold the
# CTest resource lock "zuvo-test-ports"; scripts/test runs CTest in a network
# namespace of its own (scripts/private-network), so that the runs of two checkouts
# on one machine each have these ports to themselves.
if(ZUVO_TEST_BUILD)
  set(zuvo_website_url_default "http://127.0.0.1:47801")
  set(zuvo_geoip_endpoint_default "http://127.0.0.1:47801/geoip")
  set(zuvo_flag_image_url_default "https://127.0.0.1:47801/flags")
  set(zuvo_speedtest_base_default "http://127.0.0.1:47802")
  set(zuvo_public_resolver_default "http://127.0.0.1:47802")
  set(zuvo_page_crash_dsn_default "http://0123456789abcdef0123456789abcdef@127.0.0.1:47803/1")
  # The page's policy admits connections over https only; the sink speaks plain http.
  set(zuvo_page_extra_connect_sources_default "http://127.0.0.1:47803")
  set(zuvo_server_ping_port_default 47804)
  # Short enough for a test to see a silent check; caches from before keep 30 minutes.
  set(zuvo_silent_update_interval_default 4000)
  if("$CACHE{ZUVO_SILENT_UPDATE_INTERVAL_MS}" STREQUAL "1800000")
    unset(ZUVO_SILENT_UPDATE_INTERVAL_MS CACHE)
  endif()
elseif(ZUVO_DEMO_BUILD)
  set(zuvo_website_url_default "http://127.0.0.1:47811")
  set(zuvo_geoip_endpoint_default "http://127.0.0.1:47811/geoip")
  # The public flag images, when the machine is online.
  set(zuvo_flag_image_url_default "https://flagcdn.com")
  set(zuvo_speedtest_base_default "http://127.0.0.1:47812")
  set(zuvo_public_resolver_default "http://127.0.0.1:47812")
  set(zuvo_page_crash_dsn_default "")
  set(zuvo_page_extra_connect_sources_default "")
  set(zuvo_server_ping_port_default 47814)
  set(zuvo_silent_update_interval_default 60000)
else()
  set(zuvo_website_url_default "https://zuvo.app")
  set(zuvo_geoip_endpoint_default "https://geoip.zuvo.app/json")
  set(zuvo_flag_image_url_default "https://flagcdn.com")
  set(zuvo_public_resolver_default "https://1.1.1.1")
  set(zuvo_page_crash_dsn_default "https://5f0c2a7e9b1d4c3a8e6f0b2d4a6c8e0f@crash.zuvo.app/1")
  set(zuvo_page_extra_connect_sources_default "")
  set(zuvo_server_ping_port_default 22)
  set(zuvo_silent_update_interval_default 1800000)
endif()
set(ZUVO_WEBSITE_URL "${zuvo_website_url_default}" CACHE STRING
  "The maker's website (no trailing \"/\"); the account service is it + \"/api\"")
set(ZUVO_GEOIP_ENDPOINT "${zuvo_geoip_endpoint_default}" CACHE STRING "Public address lookup")
set(ZUVO_FLAG_IMAGE_URL "${zuvo_flag_image_url_default}" CACHE STRING
  "Flag-image service base (no trailing \"/\")")
if(ZUVO_TEST_BUILD OR ZUVO_DEMO_BUILD)
  set(zuvo_speedtest_cloudflare_default "${zuvo_speedtest_base_default}")
  set(zuvo_speedtest_ovh_default "${zuvo_speedtest_base_default}")
  set(zuvo_speedtest_linode_default "${zuvo_speedtest_base_default}")
else()
  set(zuvo_speedtest_cloudflare_default "https://speed.cloudflare.com")
  set(zuvo_speedtest_ovh_default "https://proof.ovh.net")
  set(zuvo_speedtest_linode_default "https://speedtest.frankfurt.linode.com")
endif()
set(ZUVO_SPEEDTEST_CLOUDFLARE_URL "${zuvo_speedtest_cloudflare_default}" CACHE STRING
  "Speed-test provider \"Cloudflare\": address base, scheme included")
set(ZUVO_SPEEDTEST_OVH_URL "${zuvo_speedtest_ovh_default}" CACHE STRING
  "Speed-test provider \"OVH\": address base, scheme included")
set(ZUVO_SPEEDTEST_LINODE_URL "${zuvo_speedtest_linode_default}" CACHE STRING
  "Speed-test provider \"Linode\": address base, scheme included")
set(ZUVO_PUBLIC_RESOLVER_URL "${zuvo_public_resolver_default}" CACHE STRING
  "Public resolver answering /cdn-cgi/trace (no trailing \"/\")")
set(ZUVO_PAGE_CRASH_DSN "${zuvo_page_crash_dsn_default}" CACHE STRING
  "Crash-reporting client address of the page")
set(ZUVO_PAGE_EXTRA_CONNECT_SOURCES "${zuvo_page_extra_connect_sources_default}" CACHE STRING
  "Sources the page's policy admits for connections beyond its own (empty in a release)")
set(ZUVO_SERVER_PING_PORT "${zuvo_server_ping_port_default}" CACHE STRING
  "TCP port the page pings on each VPN server")
set(ZUVO_SILENT_UPDATE_INTERVAL_MS "${zuvo_silent_update_interval_default}" CACHE STRING
  "Interval of the page's silent bundle-update check, in milliseconds")

# Where the page's protected credentials go: the user's Secret Service (a file of the
# user's own only while none answers), or the application's data folder alone. A
# loopback build keeps them in its data folder: scripts/run starts every run of one
# afresh under its build folder, and the test build shares an installed client's
# identifier, whose credentials in the keyring must stay as they are.
if(ZUVO_TEST_BUILD OR ZUVO_DEMO_BUILD)
  set(zuvo_credentials_in_data_folder_default ON)
else()
  set(zuvo_credentials_in_data_folder_default OFF)
endif()
option(ZUVO_CREDENTIALS_IN_DATA_FOLDER "Keep the page's credentials in the data folder only"
  ${zuvo_credentials_in_data_folder_default})
if(ZUVO_CREDENTIALS_IN_DATA_FOLDER)
  set(zuvo_credentials_in_data_folder_value true)
else()
  set(zuvo_credentials_in_data_folder_value false)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/zuvo_build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/zuvo_build_settings.hpp @ONLY)
add_library(zuvo_build_settings INTERFACE)
target_include_directories(zuvo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
