# SPDX-License-Identifier: MIT
# Runs a Python script with the python3 found when the test runs, and checks
# its output:
#   cmake -DSCRIPT=... -DLIBRARY=... -DLIBRARY_BITS=32|64 -DSANITIZED=ON|OFF -DEXPECT=REGEX -P run_python.cmake
# Prints "SKIPPED: why" (the test's skip pattern) when the script cannot run
# here: no python3, a library of another word size, or one built with
# sanitizers, which python cannot load. With QARN_REQUIRE_PYTHON set in the
# environment a missing python3 fails instead.
function(skip why)
  message("SKIPPED: ${why}")
endfunction()

find_program(python NAMES python3 python)
if(NOT python)
  if(DEFINED ENV{QARN_REQUIRE_PYTHON})
    message(FATAL_ERROR "no python3 found")
  endif()
  skip("no python3 found")
  return()
endif()
if(SANITIZED)
  skip("the library is built with sanitizers, which python cannot load")
  return()
endif()
execute_process(COMMAND ${python} -c "import struct; print(struct.calcsize('P') * 8)"
  OUTPUT_VARIABLE python_bits OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT python_bits STREQUAL LIBRARY_BITS)
  skip("${python} is ${python_bits}-bit, the library ${LIBRARY_BITS}-bit")
  return()
endif()

execute_process(COMMAND ${python} ${SCRIPT} ${LIBRARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${status})")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected output matching '${EXPECT}'")
endif()
