/*
 * Sets up the ring's storage: resize may allocate, while clear silences the existing slots and
 * keeps the size.
 */
#include "engines/kit/DelayLine.h"

#include <algorithm>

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
} // namespace quorvane
