# SPDX-License-Identifier: MIT
# Cross-compiling QarnLib.dll and its tests for 32-bit Windows with Debian's
# mingw-w64 (i686), the tests run under wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake
#
# The posix-thread compilers, because GoogleTest needs std::mutex, which the
# win32-thread ones lack in GCC 12. Everything links statically, so the DLL and
# the programs need no runtime DLL beyond KERNEL32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL links its runtime statically by itself; the test programs too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs through wine, where it is installed.
find_program(QARN_WINE wine)
if(QARN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QARN_WINE})
endif()
