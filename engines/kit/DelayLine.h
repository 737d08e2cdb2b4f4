#pragma once

#include <algorithm>
#include <cmath>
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

    // Inline: the modulated engines call write and read several times per sample.
    void write(float x) noexcept
    {
        if (size < 1)
            return;
        if (writeIndex < 0 || writeIndex >= size)
            writeIndex = 0;
        storage[static_cast<size_t>(writeIndex)] = x;
        if (++writeIndex >= size)
            writeIndex = 0;
    }

    // The sample d samples back from the next write position: d = 0 is the oldest slot,
    // d = 1 the newest; d is clamped to 0..size-2.
    float read(float d) const noexcept
    {
        if (size < 1)
            return 0.0f;
        // An index out of range counts as 0, as the next write will make it.
        const int write = (writeIndex < 0 || writeIndex >= size) ? 0 : writeIndex;

        // Written so that a NaN d also ends up at 0.
        d = d > 0.0f ? std::min(d, static_cast<float>(size - 2)) : 0.0f;
        float pos = static_cast<float>(write) - d;
        if (pos < 0.0f)
            pos += static_cast<float>(size);

        const float whole = std::trunc(pos);
        int i = static_cast<int>(whole);
        if (i >= size)
            i -= size;
        i = std::max(i, 0);
        const float frac = std::clamp(pos - whole, 0.0f, 1.0f);

        int j = i + 1;
        if (j >= size)
            j = 0;
        const float a = storage[static_cast<size_t>(i)];
        return a + (storage[static_cast<size_t>(j)] - a) * frac;
    }

    int getSize() const noexcept { return size; }

private:
    std::vector<float> storage;
    std::int32_t writeIndex = 0;
    std::int32_t size = 0;
};
} // namespace quorvane
