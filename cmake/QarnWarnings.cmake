# SPDX-License-Identifier: MIT
# qarn_warnings(target): the warning set every target of the project builds with.
function(qarn_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()
