#pragma once

#include "galdris/models/Model.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace galdris_test
{
// Runs the whole signal through a prepared model in calls of at most `block` samples.
inline std::vector<float> renderModel(galdris::Model& model, const std::vector<float>& in, int block)
{
    std::vector<float> out(in.size(), 0.0f);
    for (std::size_t done = 0; done < in.size(); done += static_cast<std::size_t>(block))
    {
        const auto n = std::min(static_cast<std::size_t>(block), in.size() - done);
        model.process(in.data() + done, out.data() + done, static_cast<int>(n));
    }
    return out;
}
} // namespace galdris_test
