# The plugins the program registers on its builder.
add_library(zuvo_shell_plugins plugins.cpp)
target_include_directories(zuvo_shell_plugins PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_plugins PUBLIC appshell_gtk)
