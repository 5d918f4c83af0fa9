// SPDX-License-Identifier: MIT
// Number formats shared by the comparison's tables.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace qarn::bench {

inline constexpr double kMegabyte = 1e6;  // MB/s is 10^6 bytes a second

// printf into a string.
[[gnu::format(printf, 1, 2)]] inline std::string Format(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Prints a table row without the padding its empty last columns leave.
inline void PrintRow(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    std::printf("%s\n", row.c_str());
}

// 12345678 -> "12,345,678".
inline std::string Grouped(std::size_t value) {
    std::string digits = std::to_string(value), grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Throughput of `bytes` done in `seconds`, or "failed" / "-" (not measured).
inline std::string MegabytesPerSecond(std::size_t bytes, double seconds, bool measured = true) {
    if (!measured) return "-";
    if (seconds < 0) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / seconds / kMegabyte);
    return text;
}

// "2.71x", or "-" when either side is missing.
inline std::string Ratio(double numerator, double denominator) {
    if (numerator <= 0 || denominator <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", numerator / denominator);
    return text;
}

// Whether a ratio reaches its target, for the tables' last column.
inline std::string Verdict(double ratio, double target) {
    if (ratio <= 0) return "-";
    return ratio >= target ? "met" : "NOT MET";
}

// "4,123,456 (49.1%)".
inline std::string SizeWithShare(std::size_t size, std::size_t of) {
    char share[32];
    std::snprintf(share, sizeof share, " (%.1f%%)", of == 0 ? 0.0 : 100.0 * double(size) / double(of));
    return Grouped(size) + share;
}

}  // namespace qarn::bench
