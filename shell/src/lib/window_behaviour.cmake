# The window's headless behaviour: the window mode, the taskbar derived from a
# monitor's work area, and the placement beside it.
add_library(zuvo_window_behaviour window_mode.cpp taskbar_position.cpp window_placement.cpp)
target_include_directories(zuvo_window_behaviour PUBLIC ${PROJECT_SOURCE_DIR})

zuvo_add_test(NAME window_behaviour_tests LABEL unit
  SOURCES tests/window_mode_test.cpp tests/taskbar_position_test.cpp
          tests/window_placement_test.cpp
  LIBS zuvo_window_behaviour)
