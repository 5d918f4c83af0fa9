# SPDX-License-Identifier: MIT
# Compiles one file and checks how that went:
#   cmake -DCOMPILER=... "-DFLAGS=...;..." -DSOURCE=... -DEXPECT=success|REGEX -P check_compile.cmake
# With EXPECT=success the file must compile (warnings count as errors, given
# -Werror in FLAGS); otherwise it must fail, with messages matching REGEX, so
# that it fails for the reason meant and not a typo.
execute_process(COMMAND ${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "success")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "does not compile:\n${output}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "compiles, but must not (expected a failure matching '${EXPECT}')")
elseif(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "fails, but not with a message matching '${EXPECT}':\n${output}")
endif()
