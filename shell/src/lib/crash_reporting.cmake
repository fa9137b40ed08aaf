# Starting the crash-reporting client once the gate allowed it; the client itself
# lives in src/crash_reporting.
add_subdirectory(${PROJECT_SOURCE_DIR}/shell/src/crash_reporting
                 ${CMAKE_BINARY_DIR}/shell/src/crash_reporting)

add_library(zuvo_shell_crash_reporting crash_reporting.cpp)
target_include_directories(zuvo_shell_crash_reporting PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zuvo_shell_crash_reporting
  PUBLIC zuvo_crash_reporting
  PRIVATE zuvo_util)
