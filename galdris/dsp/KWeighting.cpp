/*
 * Computes biquad coefficients with every term divided by a0, so that Biquad::process needs no
 * division. kWeighting takes its shelf from shelfBiquad but writes the high-pass out itself, from
 * constants already multiplied out. Both stages depend on the sample rate, so they have to be
 * computed again when it changes.
 */
#include "galdris/dsp/KWeighting.h"

#include <cmath>
#include <numbers>

namespace galdris
{
Biquad shelfBiquad(double sampleRate, double frequency, double q, double gainDb, bool shelf)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    Biquad b;
    if (shelf)
    {
        // A is the square root of the linear gain, hence 40 and not 20: the response is 1 at DC
        // and A * A towards Nyquist, so 4 dB gives A of about 1.259 and a top gain of about 1.585.
        const double A = std::pow(10.0, gainDb / 40.0);
        const double root = 2.0 * std::sqrt(A) * alpha;
        const double a0 = (A + 1.0) - (A - 1.0) * cosw + root;
        b.b0 = A * ((A + 1.0) + (A - 1.0) * cosw + root) / a0;
        b.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw) / a0;
        b.b2 = A * ((A + 1.0) + (A - 1.0) * cosw - root) / a0;
        b.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw) / a0;
        b.a2 = ((A + 1.0) - (A - 1.0) * cosw - root) / a0;
    }
    else
    {
        const double a0 = 1.0 + alpha;
        b.b0 = (1.0 + cosw) / 2.0 / a0;
        b.b1 = -(1.0 + cosw) / a0;
        b.b2 = b.b0;
        b.a1 = -2.0 * cosw / a0;
        b.a2 = (1.0 - alpha) / a0;
    }
    return b;
}

void kWeighting(double sampleRate, Biquad& stage1, Biquad& stage2)
{
    const Biquad shelf = shelfBiquad(sampleRate, 1681.974450955533, 0.7071752369554196, 3.999843853973347, true);
    // Copied field by field because assigning the whole Biquad would also overwrite z1 and z2.
    stage1.b0 = shelf.b0;
    stage1.b1 = shelf.b1;
    stage1.b2 = shelf.b2;
    stage1.a1 = shelf.a1;
    stage1.a2 = shelf.a2;

    // 2 pi x 38.13547087602441 Hz and 2 Q with Q = 0.5003270373238773, as the measurement
    // standard's pole pair, kept to the digit.
    const double w = 239.61223029061156 / sampleRate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / 1.0006540746477546;
    const double a0 = 1.0 + alpha;
    stage2.b0 = (1.0 + cosw) / 2.0 / a0;
    stage2.b1 = -(1.0 + cosw) / a0;
    stage2.b2 = stage2.b0;
    stage2.a1 = -2.0 * cosw / a0;
    stage2.a2 = (1.0 - alpha) / a0;
}
} // namespace galdris
