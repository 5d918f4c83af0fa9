# SPDX-License-Identifier: MIT
# Long runs that print what they measure (not tests): qarn_soak streams GiBs
# of mixed data through both engines at once and prints the peak resident
# size; qarn_bomb decodes decompression bombs of growing output and prints the
# time per byte. bench/CMakeLists.txt includes this file.
find_package(Threads REQUIRED)
foreach(name soak bomb)
  add_executable(qarn_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(qarn_${name} PRIVATE $<IF:$<TARGET_EXISTS:QarnLib>,QarnLib,QarnLibStatic> Threads::Threads)
  qarn_warnings(qarn_${name})
endforeach()
# The bomb's stream is the one the tests decode; the header alone is used.
target_include_directories(qarn_bomb PRIVATE ${PROJECT_SOURCE_DIR})
