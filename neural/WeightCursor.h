#pragma once

#include "neural/nam/NamErrors.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

namespace neural
{
// Reads a network's flat weight array in order. The builders check the exact count against the
// config before they read, so running off the end here is a builder bug: it throws rather than
// read out of bounds.
class WeightCursor
{
public:
    explicit WeightCursor(std::span<const float> all) : weights(all) {}

    float next()
    {
        need(1);
        return weights[position++];
    }

    // count weights into consecutive floats at destination.
    void read(float* destination, std::size_t count)
    {
        need(count);
        for (std::size_t i = 0; i < count; ++i)
            destination[i] = weights[position + i];
        position += count;
    }

    std::size_t remaining() const noexcept { return weights.size() - position; }

    void expectEnd() const
    {
        if (position != weights.size())
            throw NamWeightMismatch("Weight mismatch: " + std::to_string(remaining())
                                     + " weights left over after building the network");
    }

private:
    void need(std::size_t count) const
    {
        if (count > weights.size() - position)
            throw NamWeightMismatch("Weight mismatch: the network read past the end of the "
                                     "weight stream");
    }

    std::span<const float> weights;
    std::size_t position = 0;
};
} // namespace neural
