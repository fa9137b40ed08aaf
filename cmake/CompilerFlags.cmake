# Compiler flags of our own code.
#
# Warnings are errors in the project's own builds: scripts/build turns
# ZUVO_WARNINGS_AS_ERRORS on for every build it makes, CI's among them. A plain configure, as a
# packager runs it, leaves them warnings: g++ 12 at -O3 (CMake's Release) warns falsely about
# code inlined from the standard library (-Wrestrict, -Wmaybe-uninitialized, -Warray-bounds),
# and a compiler's false positive must not stop a release build.
option(ZUVO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
if(ZUVO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# The test suites build with line tables only (full debug information doubles the
# compile time); -O2 as in release, since g++ 12 warns falsely at lower levels. The suite
# compiles twice in CI (plain and sanitized), and compile time dominates it.
set(CMAKE_C_FLAGS_CHECK "-O2 -g1")
set(CMAKE_CXX_FLAGS_CHECK "-O2 -g1")

option(ZUVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZUVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# libstdc++ 12 declares std::expected only when the compiler announces C++20 concepts in full
# (__cpp_concepts >= 202002L). Clang 16, which the fuzz build uses, supports all the header
# needs but still announces 201907L, so that build announces the newer value itself.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts>
                      $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
endif()
