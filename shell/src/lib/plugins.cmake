# The plugins the program registers on its builder, with the scopes of its grant.
add_library(zuvo_shell_plugins plugins.cpp page_settings.cpp)
target_include_directories(zuvo_shell_plugins PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_plugins
  PUBLIC appshell_gtk zuvo_shell_config appshell_plugin_http appshell_plugin_fs appshell_plugin_shell
  PRIVATE appshell_plugin_app appshell_plugin_event appshell_plugin_path appshell_plugin_os
          appshell_plugin_window appshell_plugin_notification appshell_plugin_updater
          appshell_plugin_process appshell_plugin_autostart appshell_plugin_secure_storage
          zuvo_ota
          zuvo_build_settings Boost::json)
# The program file this build writes, which a self-update leaves alone.
target_compile_definitions(zuvo_shell_plugins PRIVATE ZUVO_BUILT_PROGRAM="$<TARGET_FILE:zuvo-client>")

zuvo_add_test(NAME shell_plugins_tests LABEL unit
  SOURCES tests/plugins_test.cpp
  LIBS zuvo_shell_plugins zuvo_build_settings)

# What the page reaches on disk through the registered plugins; a program of its own, as the
# desktop's handler database is read once per process.
zuvo_add_test(NAME shell_page_files_tests LABEL integration
  SOURCES tests/page_files_test.cpp
  LIBS zuvo_shell_plugins appshell_testing Boost::json)

# The registered plugins through the real bridge in the real web view, under a
# private X server and session bus: one run of the program serves the whole table.
if(TARGET zuvo_shell_page_harness)
  add_executable(shell_plugins_gui_test tests/plugins_gui_test.cpp)
  target_link_libraries(shell_plugins_gui_test PRIVATE zuvo_shell_plugins zuvo_shell_page_harness
    zuvo_build_settings GTest::gtest GTest::gtest_main)
  zuvo_add_gui_test(NAME shell_plugins_gui_test TIMEOUT 180)
endif()
