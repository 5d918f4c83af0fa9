# SPDX-License-Identifier: MIT
# Fails unless LIBRARY's dynamic symbol table defines exactly the functions
# that the library's .def file (DEF, the list the Windows DLL exports) names.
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
include(${CMAKE_CURRENT_LIST_DIR}/def_exports.cmake)
def_exports(${DEF} expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${exported}")
