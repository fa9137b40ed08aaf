# Start-up's hand-over of the application to the tray.
add_library(zuvo_shell_tray_setup tray_setup.cpp)
target_include_directories(zuvo_shell_tray_setup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_tray_setup PUBLIC appshell_core)
