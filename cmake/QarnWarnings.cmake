# SPDX-License-Identifier: MIT
# qarn_warnings(target): the warning set every target of the project builds with.
function(qarn_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()

# qarn_library_warnings(target): the library's own code is held to more: no
# shadowed names and no implicit conversion that may change a value or a sign.
function(qarn_library_warnings target)
  qarn_warnings(${target})
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
  endif()
endfunction()
