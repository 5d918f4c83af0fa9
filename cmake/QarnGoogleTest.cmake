# SPDX-License-Identifier: MIT
# GoogleTest: the installed package for native builds; built from Debian's
# sources (QARN_GTEST_SOURCE_DIR) when cross-compiling, building for 32 bits
# (where the installed amd64 libraries do not fit) or asked to with
# QARN_GTEST_FROM_SOURCE. Defines GTest::gtest and GTest::gtest_main when it
# finds GoogleTest, and nothing when it does not.
include_guard(GLOBAL)
include(GoogleTest)
set(QARN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for builds that compile it")

if(CMAKE_CROSSCOMPILING OR CMAKE_SIZEOF_VOID_P EQUAL 4 OR QARN_GTEST_FROM_SOURCE)
  if(NOT TARGET GTest::gtest AND EXISTS ${QARN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${QARN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its headers are included as system headers, out of our warnings (what
    # add_subdirectory's SYSTEM does from CMake 3.25 on).
    get_target_property(qarn_gtest_includes gtest INTERFACE_INCLUDE_DIRECTORIES)
    set_property(TARGET gtest APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${qarn_gtest_includes})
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
  find_package(GTest QUIET)
endif()
