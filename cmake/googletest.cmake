# GoogleTest is built from the sources Debian's googletest package installs,
# so every target (native, x86-32, ARM) gets test libraries of its own kind.
set(BRENNICK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${BRENNICK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
# GoogleTest's own sources are not ours to change: GCC 12 gives false
# -Wrestrict and -Wnull-dereference reports inside them at -O2, and they
# were not written for -Wshadow or -Wold-style-cast. Our tests still include
# its headers as system headers (SYSTEM above).
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()
