#include "engines/EngineAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quorvane_engines
{
namespace
{
// Stands in for every engine until the engine adapters arrive: passes audio through.
class PassThroughAdapter final : public EngineAdapter
{
public:
    void prepare(double, int) override {}
    void reset() override {}
    void setControls(float, float, float) override {}
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        std::memcpy(outL, inL, sizeof(float) * static_cast<size_t>(std::max(n, 0)));
        std::memcpy(outR, inR, sizeof(float) * static_cast<size_t>(std::max(n, 0)));
    }
};
} // namespace

std::unique_ptr<EngineAdapter> makeEngineAdapter(int kind)
{
    if (kind < 0 || kind > 7)
        return nullptr;
    return std::make_unique<PassThroughAdapter>();
}

void primeEngine(EngineAdapter& adapter, double sampleRate, int blockSize, float c1, float c2,
                 float c3)
{
    adapter.setControls(c1, c2, c3);
    const auto count = static_cast<long long>(std::ceil(std::max(sampleRate, 1.0) * 0.25));
    const int chunk = std::max(blockSize, 1);
    std::vector<float> input(static_cast<size_t>(chunk)), outL(input.size()), outR(input.size());
    for (long long done = 0; done < count;)
    {
        const int n = static_cast<int>(std::min<long long>(chunk, count - done));
        adapter.process(input.data(), input.data(), outL.data(), outR.data(), n);
        done += n;
    }
}
} // namespace quorvane_engines
