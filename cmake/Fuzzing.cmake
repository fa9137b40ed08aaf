# Fuzz targets: one LLVMFuzzerTestOneInput per reader of outside input, checking that reader's
# invariants, with a committed corpus (fuzz/corpus/NAME beside the target) and a libFuzzer
# dictionary (fuzz/NAME.dict).
#
# With ZUVO_LIBFUZZER=ON (clang 16, made by bench/fuzz/run) the whole build is instrumented for
# libFuzzer, with AddressSanitizer and UBSan, and every target links libFuzzer; no tests are
# registered. Otherwise (g++) our own small driver, common/fuzz/coverage_driver.cpp, replays
# each committed corpus as a test, so an input once found stays fixed; the sanitizer pass of
# the suite replays them sanitized.
#
#   zuvo_add_fuzz_target(NAME n SOURCES target… LIBS …)
#
# The JSON reader and the frame decoder also keep a bounded mutation run under g++ (label
# "fuzz"): the code under test is instrumented with -fsanitize-coverage=trace-pc plus ASan and
# UBSan, and the driver supplies the coverage callback and the mutations. Those targets are
# always sanitized, so the sanitizer pass does not run them again.
#
#   zuvo_add_fuzz_test(NAME n SOURCES code-under-test-and-target… LIBS …
#                      ITERATIONS n SECONDS s)
option(ZUVO_LIBFUZZER "Build the fuzz targets for libFuzzer (clang only)" OFF)
set(zuvo_fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(zuvo_fuzz_driver ${PROJECT_SOURCE_DIR}/common/fuzz/coverage_driver.cpp)

if(ZUVO_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUVO_LIBFUZZER needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${zuvo_fuzz_flags})
  add_link_options(-fsanitize=address,undefined)
endif()

# The replaying driver with an empty dictionary, compiled once for every target.
if(NOT ZUVO_LIBFUZZER)
  add_library(zuvo_fuzz_replay STATIC ${zuvo_fuzz_driver}
    ${PROJECT_SOURCE_DIR}/common/fuzz/replay_only.cpp)
  target_include_directories(zuvo_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
endif()

# The committed corpus of target NAME in the current folder.
function(zuvo_fuzz_corpus name out)
  set(${out} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name} PARENT_SCOPE)
endfunction()

function(zuvo_add_fuzz_target)
  cmake_parse_arguments(FUZZ "" "NAME" "SOURCES;LIBS" ${ARGN})
  zuvo_fuzz_corpus(${FUZZ_NAME} corpus)
  if(ZUVO_LIBFUZZER)
    add_executable(${FUZZ_NAME} ${FUZZ_SOURCES})
    target_link_options(${FUZZ_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${FUZZ_NAME} ${FUZZ_SOURCES})
    target_link_libraries(${FUZZ_NAME} PRIVATE zuvo_fuzz_replay)
    add_test(NAME ${FUZZ_NAME}_corpus COMMAND ${FUZZ_NAME} ${corpus})
    set_tests_properties(${FUZZ_NAME}_corpus PROPERTIES LABELS unit TIMEOUT 60)
  endif()
  target_include_directories(${FUZZ_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${FUZZ_NAME} PRIVATE ${FUZZ_LIBS})
endfunction()

function(zuvo_add_fuzz_test)
  cmake_parse_arguments(FUZZ "" "NAME;ITERATIONS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(ZUVO_LIBFUZZER)
    zuvo_add_fuzz_target(NAME ${FUZZ_NAME} SOURCES ${FUZZ_SOURCES} LIBS ${FUZZ_LIBS})
    return()
  endif()
  zuvo_fuzz_corpus(${FUZZ_NAME} corpus)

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

  set(environment "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  add_test(NAME ${FUZZ_NAME}
    COMMAND ${FUZZ_NAME} --iterations ${FUZZ_ITERATIONS} --seconds ${FUZZ_SECONDS})
  add_test(NAME ${FUZZ_NAME}_corpus COMMAND ${FUZZ_NAME} ${corpus})
  set_tests_properties(${FUZZ_NAME} ${FUZZ_NAME}_corpus PROPERTIES LABELS fuzz TIMEOUT 60
    ENVIRONMENT "${environment}")
endfunction()
