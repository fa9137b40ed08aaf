# Start-up's hand-over of the application to the tray, and the tray commands'
# bodies in the dispatcher.
add_library(zuvo_shell_tray_setup tray_setup.cpp)
target_include_directories(zuvo_shell_tray_setup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_tray_setup
  PUBLIC appshell_core
  PRIVATE zuvo_desktop_tray_host zuvo_tray_menu zuvo_window_behaviour)

target_link_libraries(zuvo_shell_lib PRIVATE zuvo_tray_menu)
