// SPDX-License-Identifier: MIT
// The few things the hot loops ask of the compiler beyond standard C++, each
// with a portable fallback. QARN_PORTABLE forces every fallback, so that a
// build can prove the library needs nothing else.
#pragma once

#include <cstdint>

#if defined(QARN_PORTABLE)
#define QARN_COMPILER_PORTABLE 1
#elif defined(__GNUC__) || defined(__clang__)
#define QARN_COMPILER_GNU 1
#elif defined(_MSC_VER)
#define QARN_COMPILER_MSVC 1
#endif

// Inlined whatever the compiler's cost model says: the few steps of the hot
// loops that sit in a helper only to be written once.
#if defined(QARN_COMPILER_GNU)
#define QARN_FORCE_INLINE inline __attribute__((always_inline))
#elif defined(QARN_COMPILER_MSVC)
#define QARN_FORCE_INLINE __forceinline
#else
#define QARN_FORCE_INLINE inline
#endif

// The same for a lambda, written after its parameter list.
#if defined(QARN_COMPILER_GNU)
#define QARN_FORCE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QARN_FORCE_INLINE_LAMBDA
#endif

// Kept out of line: the rare paths, so that they do not crowd the hot loop's
// registers and code.
#if defined(QARN_COMPILER_GNU)
#define QARN_NO_INLINE __attribute__((noinline))
#elif defined(QARN_COMPILER_MSVC)
#define QARN_NO_INLINE __declspec(noinline)
#else
#define QARN_NO_INLINE
#endif

namespace qarn::detail {

constexpr std::uint32_t ByteSwap32(std::uint32_t value) {
#if defined(QARN_COMPILER_GNU)
    return __builtin_bswap32(value);
#else
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
#endif
}

constexpr std::uint64_t ByteSwap64(std::uint64_t value) {
#if defined(QARN_COMPILER_GNU)
    return __builtin_bswap64(value);
#else
    return std::uint64_t(ByteSwap32(std::uint32_t(value))) << 32 | ByteSwap32(std::uint32_t(value >> 32));
#endif
}

}  // namespace qarn::detail
