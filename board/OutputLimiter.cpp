/*
 * Lets the gain creep back towards 1 sample by sample and cuts it at once when the louder channel
 * would pass the ceiling.
 */
#include "board/OutputLimiter.h"

#include <algorithm>
#include <cmath>

void OutputLimiter::arm(double sampleRate)
{
    ceiling = 0.98f;
    // Closes all but 1/e of the gap to unity in 0.1 s; about 0.000208 per sample at 48 kHz.
    releaseCoeff = sampleRate > 0.0 ? 1.0 - std::exp(-1.0 / (sampleRate * 0.1)) : 0.0002;
    gain = 1.0;
    armedRate = sampleRate;
}

void OutputLimiter::process(float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double peak = std::max(std::abs(static_cast<double>(left[i])),
                                     right != nullptr ? std::abs(static_cast<double>(right[i])) : 0.0);
        double g = gain + (1.0 - gain) * releaseCoeff;
        // The approach never quite arrives, so it snaps to 1, where samples pass unchanged.
        if (g > 0.99999)
            g = 1.0;
        if (peak * g > ceiling && peak > 0.000000001)
            g = ceiling / peak;
        gain = g;
        if (g < 1.0)
        {
            left[i] = std::clamp(static_cast<float>(left[i] * g), -1.0f, 1.0f);
            if (right != nullptr)
                right[i] = std::clamp(static_cast<float>(right[i] * g), -1.0f, 1.0f);
        }
    }
}
