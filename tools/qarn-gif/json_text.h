// SPDX-License-Identifier: MIT
// Text as a JSON string: quoted, with quotes, backslashes and control
// characters escaped. JSON text is Unicode, and file names need not be
// UTF-8: a byte that begins no valid UTF-8 sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace qarn::gif_tool {

std::string JsonString(std::string_view text);

}  // namespace qarn::gif_tool
