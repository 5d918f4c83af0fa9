# SPDX-License-Identifier: MIT
# Fails unless the release is named alike everywhere: the version of qarn.h
# (which the build, the packages and qarn -V take) is the newest release of
# the CHANGELOG, whose date the manual pages show with that version, and whose
# year the LICENSE's copyright reaches. Changes after it stand under
# "## Unreleased" until they are released.
#   cmake -DSOURCE_DIR=... -P check_release.cmake
cmake_policy(VERSION 3.22)

file(STRINGS ${SOURCE_DIR}/include/qarn.h version_line REGEX "^#define QARN_VERSION_STRING ")
string(REGEX MATCH "\"([0-9]+\\.[0-9]+\\.[0-9]+)\"" _ "${version_line}")
set(version "${CMAKE_MATCH_1}")
if(version STREQUAL "")
  message(FATAL_ERROR "qarn.h has no QARN_VERSION_STRING")
endif()

# The first heading with a version is the newest release; only "## Unreleased" may stand above it.
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
set(release "")
foreach(heading IN LISTS headings)
  if(heading STREQUAL "## Unreleased")
    continue()
  endif()
  if(NOT heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    message(FATAL_ERROR "CHANGELOG.md: '${heading}' is neither '## Unreleased' nor '## X.Y.Z (YYYY-MM-DD)'")
  endif()
  set(release "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_2}")
  set(date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
  break()
endforeach()
if(NOT release STREQUAL version)
  message(FATAL_ERROR "qarn.h says ${version}, the newest release of CHANGELOG.md is '${release}'")
endif()

foreach(page IN ITEMS qarn qarn-gif)
  string(TOUPPER "${page}" name)
  file(STRINGS ${SOURCE_DIR}/tools/${page}.1 title REGEX "^\\.TH ")
  set(expected_title ".TH ${name} 1 ${date} \"QarnLib ${version}\" \"User Commands\"")
  if(NOT title STREQUAL expected_title)
    message(FATAL_ERROR "tools/${page}.1 has '${title}', not '${expected_title}'")
  endif()
  file(READ ${SOURCE_DIR}/tools/${page}.1 manual)
  if(manual MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "tools/${page}.1 holds a placeholder, which man -l shows as it stands: ${CMAKE_MATCH_0}")
  endif()
endforeach()

file(STRINGS ${SOURCE_DIR}/LICENSE copyright REGEX "^Copyright ")
if(NOT copyright MATCHES "(^| |-)${year}( |$)")
  message(FATAL_ERROR "LICENSE: '${copyright}' does not reach ${year}, the year of ${version}")
endif()
message(STATUS "${version} of ${date} in qarn.h, CHANGELOG.md, the manual pages and LICENSE")
