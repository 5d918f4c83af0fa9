# SPDX-License-Identifier: MIT
# Sanitizer builds: QARN_SANITIZE lists the sanitizers every target of the
# project is compiled and linked with, as -fsanitize takes them
# ("address,undefined", "thread"). Any report ends the program, so a test or a
# fuzz run fails on it. The fuzz targets add libFuzzer's coverage hooks to every
# target as well, so that the library's own code guides them: edge counters,
# without the tracing of comparisons. The stream's codes are bit-packed, so the
# values the decoder compares seldom stand in the input as whole bytes for the
# fuzzer to copy, while the tracing made every run two to three times slower;
# fuzz/code_stream.dict holds the control codes at every bit position instead.
set(QARN_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")

if(QARN_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QARN_BUILD_FUZZERS needs clang (CC=clang CXX=clang++): libFuzzer is part of it")
  endif()
  if(QARN_SANITIZE STREQUAL "")
    set(QARN_SANITIZE "address,undefined")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
endif()

if(NOT QARN_SANITIZE STREQUAL "")
  if(MSVC)
    message(FATAL_ERROR "QARN_SANITIZE is for GCC and clang")
  endif()
  add_compile_options(-fsanitize=${QARN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${QARN_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's check of the type of a function called through a pointer
    # reports through the C++ half of its runtime, which clang links only into
    # C++ programs: with the check, a sanitized library does not link into a C
    # program (the examples, the tool's C users, anyone's). It can only check
    # callees compiled as C++ with it, which C callbacks never are.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize=function>)
  endif()
endif()
