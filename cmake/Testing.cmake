# Tests: one GoogleTest executable per call, registered with CTest under a label
# (unit, integration, gui, ui, e2e).
enable_testing()
include(GoogleTest)

# zuvo_add_test(NAME name LABEL label SOURCES ... [LIBS ...] [TIMEOUT s] [ENV VAR=value ...]
#               [RESOURCE_LOCK name])
# RESOURCE_LOCK "zuvo-test-ports" keeps apart the tests that use the test build's fixed ports.
function(zuvo_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock} ENVIRONMENT "${T_ENV}"
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()

# The session bus of a test (tools/test-bus): it offers only the services the test starts
# itself, never those the machine has installed. A test program that needs a bus runs as
#   COMMAND ${ZUVO_TEST_BUS} [--home] [--keyring] $<TARGET_FILE:test>
# and one of the real window as
#   COMMAND ${ZUVO_GUI_TEST_SESSION} [--home] [--keyring] $<TARGET_FILE:test>
# which zuvo_add_gui_test below registers: an X display of its own (tools/test-display),
# then the bus. A program that starts a bus of its own takes ZUVO_TEST_BUS_CONFIG for it.
set(ZUVO_TEST_BUS ${PROJECT_SOURCE_DIR}/tools/test-bus/run-on-test-bus)
set(ZUVO_TEST_BUS_CONFIG ${PROJECT_SOURCE_DIR}/tools/test-bus/session.conf)
set(ZUVO_GUI_TEST_SESSION ${PROJECT_SOURCE_DIR}/tools/test-display/run-on-test-display
    ${ZUVO_TEST_BUS})

# zuvo_add_gui_test(NAME name TIMEOUT s [RESOURCE_LOCK name] [KEYRING])
# Registers the test program NAME (a target) under the label gui, run in the real window's
# session; KEYRING gives that session's bus an unlocked keyring.
function(zuvo_add_gui_test)
  cmake_parse_arguments(T "KEYRING" "NAME;TIMEOUT;RESOURCE_LOCK" "" ${ARGN})
  set(keyring)
  if(T_KEYRING)
    set(keyring --keyring)
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${ZUVO_GUI_TEST_SESSION} ${keyring} $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES LABELS gui TIMEOUT ${T_TIMEOUT} ${lock})
endfunction()
