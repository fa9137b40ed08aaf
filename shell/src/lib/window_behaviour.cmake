# The window's behaviour: the window mode, the taskbar derived from the primary
# monitor's work area, the placement beside it, and the handlers of window
# events and of a second start of the program.
add_library(zuvo_window_behaviour window_mode.cpp taskbar_position.cpp window_placement.cpp
  window_events.cpp)
target_include_directories(zuvo_window_behaviour PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_window_behaviour PUBLIC appshell_core PRIVATE zuvo_tray_menu)

# The window commands' bodies live in the dispatcher's library.
target_link_libraries(zuvo_shell_lib PRIVATE zuvo_window_behaviour zuvo_tray_menu)

zuvo_add_test(NAME window_behaviour_tests LABEL unit
  SOURCES tests/window_mode_test.cpp tests/taskbar_position_test.cpp
          tests/window_placement_test.cpp tests/window_events_test.cpp
  LIBS zuvo_window_behaviour zuvo_tray_menu appshell_testing)

zuvo_add_test(NAME shell_window_commands_tests LABEL unit
  SOURCES tests/window_commands_test.cpp
  LIBS zuvo_shell_lib zuvo_window_behaviour zuvo_tray_menu appshell_testing)
