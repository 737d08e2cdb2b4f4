#pragma once

#include "neural/nam/NamKernels.h"
#include "neural/nam/NamNetwork.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <vector>

namespace neural
{
// "Linear": an FIR filter of "receptive_field" taps, weight k multiplying x[t - k] (weight 0
// is the newest sample), then a bias when "bias" is true.
class NamLinear final : public NamNetwork
{
public:
    static std::unique_ptr<NamNetwork> build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels& kernels);

private:
    NamLinear(double expectedSampleRate, std::vector<float> taps, float bias);

    void allocate(int maxChunk) override;
    void restoreFileState() noexcept override;
    std::int64_t settlingSamples() const override;
    void captureSettledState() override {}
    void restoreSettledState() noexcept override { restoreFileState(); } // silence leaves zeros
    void processChunk(const float* in, float* out, int n) noexcept override;

    std::vector<float> oldestFirst; // the taps in time order: oldestFirst[j] multiplies x[t - (R-1) + j]
    float bias;
    std::vector<float> history;     // R - 1 past samples, then the current chunk
};
} // namespace neural
