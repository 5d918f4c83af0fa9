# SPDX-License-Identifier: MIT
# Cross-compiling QarnLib.dll and its tests for 64-bit Windows with Debian's
# mingw-w64 (x86-64), the tests run under wine64:
#   apt-get install g++-mingw-w64-x86-64-posix wine wine64
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake
#
# As for 32 bits (mingw32.cmake): the posix-thread compilers, for GoogleTest's
# std::mutex, and everything linked statically, so the DLL and the programs
# need no runtime DLL beyond KERNEL32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs through wine64 (Debian keeps it out of PATH),
# or through the wine launcher, which hands 64-bit programs to wine64.
find_program(QARN_WINE64 NAMES wine64 wine PATHS /usr/lib/wine)
if(QARN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QARN_WINE64})
endif()
