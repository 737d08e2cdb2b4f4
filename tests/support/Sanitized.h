#pragma once

namespace quorvane_test
{
// Sanitized builds run several times slower: a test's time limits take their wider value there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

// The plain build's value, or the wider one under a sanitizer.
template <typename T>
constexpr T sanitizedOr(T plain, T underSanitizer)
{
    return sanitized ? underSanitizer : plain;
}
} // namespace quorvane_test
