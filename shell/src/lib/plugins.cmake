# The plugins the program registers on its builder, with the scopes of its grant.
add_library(zuvo_shell_plugins plugins.cpp)
target_include_directories(zuvo_shell_plugins PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_plugins
  PUBLIC appshell_gtk zuvo_shell_config appshell_plugin_http appshell_plugin_fs appshell_plugin_shell
  PRIVATE appshell_plugin_app appshell_plugin_event appshell_plugin_path appshell_plugin_os
          appshell_plugin_window appshell_plugin_notification appshell_plugin_updater
          appshell_plugin_process appshell_plugin_autostart appshell_plugin_secure_storage
          zuvo_ota
          zuvo_build_settings Boost::json)

zuvo_add_test(NAME shell_plugins_tests LABEL unit
  SOURCES tests/plugins_test.cpp
  LIBS zuvo_shell_plugins)
