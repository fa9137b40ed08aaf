# Starting the crash-reporting client once the gate allowed it.
add_library(zuvo_shell_crash_reporting crash_reporting.cpp)
target_include_directories(zuvo_shell_crash_reporting PUBLIC ${PROJECT_SOURCE_DIR})
