#pragma once

#include <cstdint>
#include <vector>

namespace quorvane
{
// Ring buffer with linearly interpolated reads, sized in prepare and never resized in process.
class DelayLine
{
public:
    // size = n slots, all zero; n < 1 leaves the line unusable (reads 0, writes skipped).
    void resize(int n);

    // All slots zero, write index back to 0.
    void clear() noexcept;

    void write(float x) noexcept;

    // The sample d samples back from the next write position: d = 0 is the oldest slot,
    // d = 1 the newest; d is clamped to 0..size-2.
    float read(float d) const noexcept;

    int getSize() const noexcept { return size; }

private:
    std::vector<float> storage;
    std::int32_t writeIndex = 0;
    std::int32_t size = 0;
};
} // namespace quorvane
