#pragma once

#include <chrono>
#include <cstdint>

namespace platform
{
// A monotonic millisecond counter that wraps at 2^32, like the system's multimedia timer.
inline std::uint32_t millisecondCounter()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A monotonic high-resolution clock in nanoseconds (block times are kept in nanoseconds).
inline std::int64_t highResolutionNanos()
{
    using namespace std::chrono;
    return static_cast<std::int64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace platform
