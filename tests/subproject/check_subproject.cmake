# SPDX-License-Identifier: MIT
# Builds the consumer in consumer/, which takes QarnLib in with FetchContent
# and BUILD_SHARED_LIBS=OFF, runs its programs, and installs it: QarnLib must
# be the static library behind QarnLib::QarnLib, leave the parent's build type
# alone and install nothing of its own.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         [-DC_FLAGS=... -DCXX_FLAGS=... -DLINK_FLAGS=...]
#         [-DTOOLCHAIN_FILE=... -DEMULATOR=program|argument|...] -P check_subproject.cmake
#
# A cross build passes its toolchain file, which the consumer is configured
# with, and the emulator that runs its programs (its words joined by |).
cmake_minimum_required(VERSION 3.22...3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(cross_options "")
if(TOOLCHAIN_FILE)
  set(cross_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/installed)
# No build type given: QarnLib must not choose one for the parent.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject/consumer -B ${build} -G ${GENERATOR} ${cross_options}
    -DQARN_SOURCE_DIR=${SOURCE_DIR} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
file(STRINGS ${build}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "^CMAKE_BUILD_TYPE:[A-Z]+=$")
  message(FATAL_ERROR "the parent's build type was set for it: ${build_type}")
endif()

run(${CMAKE_COMMAND} --build ${build})
file(GLOB_RECURSE static_libraries ${build}/*.a)
file(GLOB_RECURSE shared_libraries ${build}/*.so ${build}/*.so.*)
if(NOT static_libraries MATCHES "libqarn\\.a" OR shared_libraries)
  message(FATAL_ERROR "expected the static library alone, got: ${static_libraries} ${shared_libraries}")
endif()
run(${emulator} ${build}/c_example)
expect_output("24 bytes -> 21 bytes: 00 a9 3c 11 52 e4 89 14 27 4f a8 08 24 68 70 61 c1 83 09 03 02\ndecoded: TOBEORNOTTOBEORTOBEORNOT")
run(${emulator} ${build}/cpp_example)
expect_output("decoded: TOBEORNOTTOBEORTOBEORNOT\nqarn: invalid stream \\(QarnCodecError\\)")

run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
if(NOT installed STREQUAL "bin/c_example;bin/cpp_example")
  message(FATAL_ERROR "the parent's install holds more than its own two programs: ${installed}")
endif()
message(STATUS "QarnLib as a FetchContent subproject: static, no build type set, nothing of it installed")
