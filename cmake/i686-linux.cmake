# SPDX-License-Identifier: MIT
# Building QarnLib and its tests for 32-bit x86 Linux with Debian's cross
# compiler, which sits beside the other cross compilers where gcc-multilib
# does not. The programs run natively on x86-64 with the i386 C library:
#   dpkg --add-architecture i386 && apt-get update
#   apt-get install g++-i686-linux-gnu libc6:i386 libstdc++6:i386
#   cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake
set(QARN_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
