# SPDX-License-Identifier: MIT
# Fails unless the documents show the examples exactly as they are built and
# tested, the README gives the test command that CI runs, and every link
# between the documents leads to a file that exists.
#   cmake -DSOURCE_DIR=... -P check_readme.cmake
cmake_policy(VERSION 3.22)
file(READ ${SOURCE_DIR}/README.md readme)
# Each example, and the page that shows it.
foreach(pair IN ITEMS "examples/c_example.c=README.md" "examples/cpp_example.cpp=README.md"
                      "examples/ctypes_example.py=docs/c-interface.md" "examples/push_decode.c=README.md"
                      "examples/push_decode.c=docs/stream-objects.md")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 example)
  list(GET pair 1 page)
  file(READ ${SOURCE_DIR}/${example} text)
  file(READ ${SOURCE_DIR}/${page} shown)
  # The licence line is the file's, not the example's.
  string(REGEX REPLACE "^[^\n]*SPDX-License-Identifier[^\n]*\n" "" text "${text}")
  string(FIND "${shown}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page} does not show ${example} as it is")
  endif()
endforeach()

file(GLOB pages RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.md ${SOURCE_DIR}/docs/*.md ${SOURCE_DIR}/bench/*.md)
foreach(page IN LISTS pages)
  file(READ ${SOURCE_DIR}/${page} text)
  get_filename_component(directory ${SOURCE_DIR}/${page} DIRECTORY)
  # Square brackets would stop CMake from splitting the list: mark the links first.
  string(REPLACE "](" "<link>" text "${text}")
  string(REGEX MATCHALL "<link>[^)#: ]+" links "${text}")
  foreach(link IN LISTS links)
    string(REPLACE "<link>" "" target "${link}")
    if(NOT EXISTS ${directory}/${target})
      message(FATAL_ERROR "${page} links to ${target}, which does not exist")
    endif()
  endforeach()
endforeach()

file(STRINGS ${SOURCE_DIR}/.ci/run ci_test_command REGEX "^cmake -S .* && ctest ")
if(NOT ci_test_command)
  message(FATAL_ERROR ".ci/run has no test command")
endif()
string(FIND "${readme}" "\n${ci_test_command} " at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not give CI's test command: ${ci_test_command}")
endif()
