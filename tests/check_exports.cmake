# SPDX-License-Identifier: MIT
# Fails unless LIBRARY's dynamic symbol table defines exactly the functions
# named in EXPECTED (a list), by default QarnLib's four.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  # The dynamic linker's version nodes are not symbols of ours.
  if(NOT line MATCHES " A ")
    list(APPEND exported "${name}")
  endif()
endforeach()
list(SORT exported)
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
else()
  set(expected QarnCompress QarnCompressEx QarnDecompress QarnDecompressEx)
endif()
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${exported}")
