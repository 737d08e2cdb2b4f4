#include "galdris/models/LoudnessSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace galdris
{
namespace
{
std::vector<float> makeSignal()
{
    // White noise from a fixed xorshift generator through a sum of one-pole sections whose
    // response falls 3 dB per octave: integer and IEEE double arithmetic only, so the signal is
    // the same on every build.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto white = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0; // [-1, 1)
    };

    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    auto pink = [&] {
        const double w = white();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double y = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        return y;
    };

    // Two seconds of run-in, so the slowest section starts settled rather than from zero.
    for (int i = 0; i < 2 * loudnessSignalLength; ++i)
        pink();

    std::vector<double> raw(loudnessSignalLength);
    double power = 0.0;
    for (auto& x : raw)
    {
        x = pink();
        power += x * x;
    }
    const double scale = loudnessSignalRms / std::sqrt(power / loudnessSignalLength);

    std::vector<float> signal(loudnessSignalLength);
    for (int i = 0; i < loudnessSignalLength; ++i)
    {
        const double value = std::clamp(std::round(raw[static_cast<std::size_t>(i)] * scale * 8388608.0), -8388608.0, 8388607.0);
        signal[static_cast<std::size_t>(i)] = static_cast<float>(value * (1.0 / 8388608.0));
    }
    return signal;
}
} // namespace

const std::vector<float>& loudnessTestSignal()
{
    static const std::vector<float> signal = makeSignal();
    return signal;
}
} // namespace galdris
