#include "engines/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
void DelayLine::resize(int n)
{
    size = std::max(n, 0);
    storage.assign(static_cast<size_t>(size), 0.0f);
    writeIndex = 0;
}

void DelayLine::clear() noexcept
{
    std::fill(storage.begin(), storage.end(), 0.0f);
    writeIndex = 0;
}

void DelayLine::write(float x) noexcept
{
    if (size < 1)
        return;
    if (writeIndex < 0 || writeIndex >= size)
        writeIndex = 0;
    storage[static_cast<size_t>(writeIndex)] = x;
    if (++writeIndex >= size)
        writeIndex = 0;
}

float DelayLine::read(float d) const noexcept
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
} // namespace quorvane
