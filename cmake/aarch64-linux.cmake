# SPDX-License-Identifier: MIT
# Cross-compiling QarnLib and its tests for 64-bit ARM Linux with Debian's
# cross compiler, the programs run under qemu-user:
#   apt-get install g++-aarch64-linux-gnu qemu-user
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake
set(QARN_CROSS_TRIPLE aarch64-linux-gnu)
set(QARN_CROSS_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
