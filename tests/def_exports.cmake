# SPDX-License-Identifier: MIT
# def_exports(FILE VAR): the sorted names of the EXPORTS section of a module
# definition file, the one list of what a library exports.
function(def_exports file var)
  file(STRINGS ${file} lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^[ \t]+([A-Za-z0-9_]+)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT names)
  set(${var} "${names}" PARENT_SCOPE)
endfunction()
