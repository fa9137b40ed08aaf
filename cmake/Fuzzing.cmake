# Fuzzing without libFuzzer: clang cannot build our std::expected code here, so g++
# instruments the code under test with -fsanitize-coverage=trace-pc plus ASan and
# UBSan, and one small driver of our own (common/fuzz/coverage_driver.cpp) supplies the coverage
# callback and the mutations. A bounded run is a test labelled "fuzz"; the targets are
# always sanitized, so the sanitizer pass of the suite does not run them again.
#
#   zuvo_add_fuzz_test(NAME n SOURCES code-under-test-and-target… LIBS …
#                      ITERATIONS n SECONDS s)
set(zuvo_fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(zuvo_fuzz_driver ${PROJECT_SOURCE_DIR}/common/fuzz/coverage_driver.cpp)

function(zuvo_add_fuzz_test)
  cmake_parse_arguments(FUZZ "" "NAME;ITERATIONS;SECONDS" "SOURCES;LIBS" ${ARGN})
  add_library(${FUZZ_NAME}_subject OBJECT ${FUZZ_SOURCES})
  target_include_directories(${FUZZ_NAME}_subject PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${FUZZ_NAME}_subject PUBLIC ${FUZZ_LIBS})
  target_compile_options(${FUZZ_NAME}_subject PRIVATE ${zuvo_fuzz_flags}
    -fsanitize-coverage=trace-pc)

  add_executable(${FUZZ_NAME} ${zuvo_fuzz_driver})
  target_include_directories(${FUZZ_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${FUZZ_NAME} PRIVATE ${zuvo_fuzz_flags})
  target_link_options(${FUZZ_NAME} PRIVATE -fsanitize=address,undefined)
  target_link_libraries(${FUZZ_NAME} PRIVATE ${FUZZ_NAME}_subject)

  add_test(NAME ${FUZZ_NAME}
    COMMAND ${FUZZ_NAME} --iterations ${FUZZ_ITERATIONS} --seconds ${FUZZ_SECONDS})
  set_tests_properties(${FUZZ_NAME} PROPERTIES LABELS fuzz TIMEOUT 60
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
