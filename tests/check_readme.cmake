# SPDX-License-Identifier: MIT
# Fails unless the README shows the examples exactly as they are built and
# tested, and gives the test command that CI runs.
#   cmake -DSOURCE_DIR=... -P check_readme.cmake
file(READ ${SOURCE_DIR}/README.md readme)
foreach(example IN ITEMS examples/c_example.c examples/cpp_example.cpp examples/ctypes_example.py)
  file(READ ${SOURCE_DIR}/${example} text)
  # The licence line is the file's, not the example's.
  string(REGEX REPLACE "^[^\n]*SPDX-License-Identifier[^\n]*\n" "" text "${text}")
  string(FIND "${readme}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show ${example} as it is")
  endif()
endforeach()

file(STRINGS ${SOURCE_DIR}/.ci/run ci_test_command REGEX "^cmake -S .* && ctest ")
if(NOT ci_test_command)
  message(FATAL_ERROR ".ci/run has no test command")
endif()
string(FIND "${readme}" "\n${ci_test_command} " at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not give CI's test command: ${ci_test_command}")
endif()
