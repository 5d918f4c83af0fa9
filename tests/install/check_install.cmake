# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, moves the installed tree to show
# that it holds no absolute paths, then builds and runs two consumers against
# it: the C++ example through find_package(QarnLib), the C example through
# pkg-config.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DGENERATOR=...
#         -DLIBDIR=... -DWITH_SHARED=ON|OFF -DWITH_STATIC=ON|OFF -DWITH_TOOL=ON|OFF
#         [-DC_FLAGS=... -DCXX_FLAGS=... -DLINK_FLAGS=...]
#         [-DTOOLCHAIN_FILE=... -DEMULATOR=program|argument|...] -P check_install.cmake
#
# A cross build passes its toolchain file, which the consumers are configured
# with, and the emulator that runs their programs (its words joined by |).
cmake_minimum_required(VERSION 3.22...3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/moved/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})
file(MAKE_DIRECTORY ${WORK_DIR}/moved)
file(RENAME ${staged} ${prefix})

set(expected include/qarn.h include/qarn.hpp include/qarn_gif.hpp include/qarn_util.h include/qarn_stream.h
    include/qarn_stream.hpp ${LIBDIR}/cmake/QarnLib/QarnLibConfig.cmake
    ${LIBDIR}/cmake/QarnLib/QarnLibConfigVersion.cmake ${LIBDIR}/pkgconfig/qarn.pc
    ${LIBDIR}/pkgconfig/qarn-stream.pc share/doc/QarnLib/LICENSE share/doc/QarnLib/CHANGELOG.md)
if(WITH_SHARED)
  list(APPEND expected ${LIBDIR}/libqarn.so ${LIBDIR}/libqarn.so.1 ${LIBDIR}/libqarnstream.so
       ${LIBDIR}/libqarnstream.so.1)
endif()
if(WITH_STATIC)
  list(APPEND expected ${LIBDIR}/libqarn.a ${LIBDIR}/libqarnstream.a)
endif()
if(WITH_TOOL)
  list(APPEND expected bin/qarn share/man/man1/qarn.1 bin/qarn-gif share/man/man1/qarn-gif.1)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(WITH_SHARED)
  foreach(library IN ITEMS qarn qarnstream)
    file(GLOB versioned ${prefix}/${LIBDIR}/lib${library}.so.1.*)
    if(NOT versioned)
      message(FATAL_ERROR "no fully versioned lib${library}.so.1.x.y")
    endif()
  endforeach()
endif()
file(GLOB package_files ${prefix}/${LIBDIR}/cmake/QarnLib/* ${prefix}/${LIBDIR}/pkgconfig/*.pc)
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  foreach(absolute IN ITEMS ${staged} ${BUILD_DIR} ${SOURCE_DIR})
    string(FIND "${text}" "${absolute}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names the absolute path ${absolute}")
    endif()
  endforeach()
endforeach()
# Each target names its include directory once (install(TARGETS INCLUDES
# DESTINATION) used to add it a second time).
file(GLOB targets_files ${prefix}/${LIBDIR}/cmake/QarnLib/QarnLibTargets.cmake)
file(STRINGS ${targets_files} include_lines REGEX "INTERFACE_INCLUDE_DIRECTORIES")
if(NOT include_lines)
  message(FATAL_ERROR "no include directories in ${prefix}/${LIBDIR}/cmake/QarnLib/QarnLibTargets.cmake")
endif()
foreach(line IN LISTS include_lines)
  if(NOT line MATCHES "^ *INTERFACE_INCLUDE_DIRECTORIES \"\\\${_IMPORT_PREFIX}/include\"$")
    message(FATAL_ERROR "an installed target's include directories are not just <prefix>/include: ${line}")
  endif()
endforeach()

# find_package, C++.
set(consumer ${WORK_DIR}/consumer)
set(cross_options "")
if(TOOLCHAIN_FILE)
  # The toolchain's searches stay inside its find roots: the prefix is one more.
  set(cross_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${consumer} -G ${GENERATOR} ${cross_options}
    -DCMAKE_PREFIX_PATH=${prefix} -DQARN_EXAMPLES=${SOURCE_DIR}/examples -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${consumer})
run(${emulator} ${consumer}/cpp_example)
expect_output("decoded: TOBEORNOTTOBEORTOBEORNOT\nqarn: invalid stream \\(QarnCodecError\\)")
if(WITH_STATIC)
  run(${emulator} ${consumer}/c_example_static)
  expect_output("24 bytes -> 21 bytes: 00 a9 3c")
endif()
set(worked_stream ${SOURCE_DIR}/tests/fixtures/streams/worked.lzw)
run_with_input(${worked_stream} ${emulator} ${consumer}/push_decode)
expect_output("TOBEORNOTTOBEORTOBEORNOT")
expect_output("complete")

# pkg-config, C.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs qarn)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(build_flags UNIX_COMMAND "${C_FLAGS} ${LINK_FLAGS}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${build_flags} ${SOURCE_DIR}/examples/c_example.c
    ${flags} -o ${WORK_DIR}/c_example)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
run(${emulator} ${WORK_DIR}/c_example)
expect_output("24 bytes -> 21 bytes: 00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02\ndecoded: TOBEORNOTTOBEORTOBEORNOT")
run(${PKG_CONFIG} --cflags --libs qarn-stream)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${build_flags} ${SOURCE_DIR}/examples/push_decode.c
    ${flags} -o ${WORK_DIR}/push_decode)
run_with_input(${worked_stream} ${emulator} ${WORK_DIR}/push_decode)
expect_output("TOBEORNOTTOBEORTOBEORNOT")
expect_output("complete")

if(WITH_TOOL)
  run(${emulator} ${prefix}/bin/qarn --version)
  expect_output("^qarn [0-9]+\\.[0-9]+\\.[0-9]+")
  run(${emulator} ${prefix}/bin/qarn-gif --version)
  expect_output("^qarn-gif [0-9]+\\.[0-9]+\\.[0-9]+")
endif()
message(STATUS "installed into ${prefix}: the package, qarn.pc, qarn-stream.pc and their consumers work")
