# SPDX-License-Identifier: MIT
# What the Linux toolchain files share: Debian's cross compiler for
# QARN_CROSS_TRIPLE, its target root for libraries and headers, and, where the
# programs do not run natively, QARN_CROSS_QEMU (qemu-user) to run them, which
# ctest then uses.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QARN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QARN_CROSS_TRIPLE}-g++)

# Appended, so that a project can add roots of its own (-DCMAKE_FIND_ROOT_PATH=...).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QARN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the target's dynamic loader and C library live under the target root.
if(QARN_CROSS_QEMU)
  find_program(QARN_QEMU ${QARN_CROSS_QEMU})
  if(QARN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QARN_QEMU} -L /usr/${QARN_CROSS_TRIPLE})
  endif()
endif()
