# SPDX-License-Identifier: MIT
# Renders a tool's manual page with man -l and fails on any warning of man or
# groff, on a missing section, or on an option of the tool's --help that the
# page does not describe.
#   cmake -DMANUAL=... -DTOOL=... "-DSECTIONS=NAME;SYNOPSIS;..." [-DEMULATOR=wine] -P check_manual.cmake
find_program(MAN man)
if(NOT MAN)
  message(STATUS "man is not installed (Debian: man-db): the manual page is not rendered")
  return()
endif()

set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l ${MANUAL}
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${MANUAL} failed (${status}):\n${warnings}")
endif()

foreach(section IN LISTS SECTIONS)
  if(NOT page MATCHES "\n${section}\n")
    message(FATAL_ERROR "the manual page has no section ${section}:\n${page}")
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${TOOL} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${status})")
endif()
string(REGEX MATCHALL "\n  (    )?(-[a-zA-Z], )?--?[a-zA-Z0-9-]*" options "${help}")
list(LENGTH options count)
if(count LESS 10)
  message(FATAL_ERROR "found only ${count} options in ${TOOL} --help:\n${help}")
endif()
foreach(line IN LISTS options)
  string(REGEX MATCHALL "--?[a-zA-Z0-9-]*" names "${line}")
  foreach(name IN LISTS names)
    # An option the page describes starts a line of its own, or follows a comma there.
    string(REGEX REPLACE "([.+*?^$()])" "\\\\\\1" pattern "${name}")
    if(NOT page MATCHES "\n       ${pattern}[ ,\n]" AND NOT page MATCHES "\n       -[a-zA-Z], ${pattern}[ \n]")
      message(FATAL_ERROR "${TOOL} --help shows ${name}, which the manual page does not describe")
    endif()
  endforeach()
endforeach()
message(STATUS "${MANUAL} renders without warnings and describes all ${count} options of ${TOOL} --help")
