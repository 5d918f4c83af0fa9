# SPDX-License-Identifier: MIT
# Cross-compiling QarnLib and its tests for big-endian s390x Linux with
# Debian's cross compiler, the programs run under qemu-user:
#   apt-get install g++-s390x-linux-gnu qemu-user
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux.cmake
set(QARN_CROSS_TRIPLE s390x-linux-gnu)
set(QARN_CROSS_QEMU qemu-s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
