# SPDX-License-Identifier: MIT
# Steps shared by the test scripts that build consumers of QarnLib (cmake -P).

# Runs a command; stops the script with its output when it fails. Its output is
# left in run_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

# Stops the script unless the last run's output matches the pattern.
function(expect_output pattern)
  if(NOT run_output MATCHES "${pattern}")
    message(FATAL_ERROR "expected output matching '${pattern}', got:\n${run_output}")
  endif()
endfunction()

# The same with standard input from a file.
function(run_with_input input)
  execute_process(COMMAND ${ARGN} INPUT_FILE ${input} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command} < ${input}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()
