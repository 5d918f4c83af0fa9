# SPDX-License-Identifier: MIT
# GoogleTest: the installed package for native builds; built from Debian's
# sources (/usr/src/googletest) when cross-compiling or building for 32 bits,
# where the installed amd64 libraries do not fit.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING OR CMAKE_SIZEOF_VOID_P EQUAL 4 OR QARN_GTEST_FROM_SOURCE)
  if(NOT TARGET GTest::gtest)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its own sources warn with -m32 (GCC 12 -Wrestrict); they are not ours to fix.
    if(NOT MSVC)
      set_property(TARGET gtest gtest_main APPEND PROPERTY COMPILE_OPTIONS -w)
    endif()
    # GoogleTest 1.12 and later define the GTest:: names themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
else()
  find_package(GTest REQUIRED)
endif()
