#include "neural/dsp/ImpulseResponse.h"

#include "neural/dsp/WavFile.h"

#include <algorithm>
#include <cmath>

namespace neural
{
ImpulseResponse::ImpulseResponse(const std::vector<std::vector<float>>& responses, double sampleRate)
    : expectedRate(sampleRate > 0.0 ? sampleRate : -1.0), convolver(responses)
{
}

void ImpulseResponse::reset(double, int) { convolver.reset(); }

void ImpulseResponse::clearState() noexcept { convolver.reset(); }

void ImpulseResponse::process(const float* in, float* const* outputs, int n) noexcept
{
    if (n <= 0)
        return;
    convolver.process(in, outputs, n);

    // One non-finite input would otherwise sound as noise for the whole length of the response.
    // x * 0 is NaN exactly when x is not finite, and the sum vectorises where std::isfinite doesn't.
    bool finite = true;
    for (int c = 0; c < convolver.numChannels() && finite; ++c)
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += outputs[c][i] * 0.0f;
        finite = sum == 0.0f;
    }
    if (finite)
        return;
    for (int c = 0; c < convolver.numChannels(); ++c)
        std::fill(outputs[c], outputs[c] + n, 0.0f);
    convolver.reset();
}

std::unique_ptr<ImpulseResponse> buildImpulseResponse(const WavData& wav)
{
    if (wav.channels.empty() || wav.channels.front().empty())
        throw WavError("the WAV holds no samples");
    return std::make_unique<ImpulseResponse>(wav.channels, wav.info.sampleRate);
}

std::unique_ptr<ImpulseResponse> buildImpulseResponse(const std::string& wavPath)
{
    return buildImpulseResponse(readWav(wavPath));
}
} // namespace neural
