// SPDX-License-Identifier: MIT
// Built in place of giflib_codec.cpp when CMake finds no giflib: the
// comparison then runs QarnLib alone.
#include "giflib_codec.h"

namespace qarn::bench {

bool GiflibAvailable() { return false; }
std::string GiflibVersion() { return "not built in"; }
bool GifEncode(std::uint8_t*, std::size_t, OutputBuffer&) { return false; }
bool GifDecode(const std::uint8_t*, std::size_t, OutputBuffer&) { return false; }

}  // namespace qarn::bench
