#pragma once

namespace galdris
{
// A biquad in double precision, coefficients divided by a0, run in transposed direct form II.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    void clear() noexcept { z1 = z2 = 0.0; }
};

// The audio-cookbook high shelf (shelf set) or high-pass (shelf clear); the high-pass
// ignores gainDb.
Biquad shelfBiquad(double sampleRate, double frequency, double q, double gainDb, bool shelf);

// The coefficients of the ITU-R BS.1770 K-weighting pair: stage 1 the shelf, stage 2 the
// high-pass. Memories are left alone.
void kWeighting(double sampleRate, Biquad& stage1, Biquad& stage2);

// The K-weighting pair with its memory; every loudness comparison of the pedal goes
// through one.
struct KWeighting
{
    Biquad shelf;
    Biquad highPass;

    void prepare(double sampleRate)
    {
        kWeighting(sampleRate, shelf, highPass);
        clear();
    }
    // The K-weighted power of one sample.
    double power(double x) noexcept
    {
        const double y = highPass.process(shelf.process(x));
        return y * y;
    }
    void clear() noexcept
    {
        shelf.clear();
        highPass.clear();
    }
    // Sum of the four memory values, for the guards' finiteness test.
    double memorySum() const noexcept { return shelf.z1 + shelf.z2 + highPass.z1 + highPass.z2; }
};
} // namespace galdris
