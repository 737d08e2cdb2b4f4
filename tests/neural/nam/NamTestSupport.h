/*
 * Turns a model name into a built network, runs a signal through it and measures how far two
 * renders lie apart. A test takes a name from the list of models, builds its network, renders a
 * mono signal and compares the output with the reference. The block sizes are the caller's choice,
 * so one signal can be cut up in several ways.
 */
#pragma once

// Shared by the NAM runtime's tests: the reference fixtures and a block-wise render.

#include "neural/dsp/WavFile.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace nam_test
{
inline std::string fixture(const std::string& name) { return std::string(QUORVANE_FIXTURES_DIR) + "/nam/" + name; }

// The fixtures with a reference render (X.nam and X.golden.wav).
inline const std::vector<std::string>& goldenModels()
{
    static const std::vector<std::string> models = {"standard",   "wavenet_tiny", "wavenet_gated", "lstm_1x3",
                                                    "lstm_2x8",   "convnet_bn",   "linear_bias"};
    return models;
}

// Takes the first channel only; at() throws if the file holds no channel.
inline std::vector<float> monoWav(const std::string& path) { return neural::readWav(path).channels.at(0); }

inline std::unique_ptr<neural::NamNetwork> buildFixture(const std::string& model,
                                                        neural::NamKernelPath path = neural::NamKernelPath::Best)
{
    return neural::buildNamNetwork(neural::readNamDocument(fixture(model + ".nam")), path);
}

// Runs input through the network in consecutive blocks whose sizes cycle through `pattern`.
inline std::vector<float> render(neural::NamNetwork& network, const std::vector<float>& input,
                                 const std::vector<int>& pattern)
{
    std::vector<float> output(input.size());
    std::size_t done = 0;
    for (std::size_t i = 0; done < input.size(); ++i)
    {
        // The last block is cut to what is left: 100 samples with the pattern {64, 17} run as 64,
        // 17 and 19. The pattern must not be empty, and its sizes must be positive for done to
        // advance.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(pattern[i % pattern.size()]), input.size() - done);
        network.process(input.data() + done, output.data() + done, static_cast<int>(n));
        done += n;
    }
    return output;
}

inline double maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    // Only the common length is compared, so a difference in length has to be checked by the
    // caller.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, static_cast<double>(std::abs(a[i] - b[i])));
    return worst;
}
} // namespace nam_test
