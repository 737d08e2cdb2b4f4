#pragma once

namespace quorvane
{
// The harmonic tremolo: each channel is split at 700 Hz by a one-pole low-pass; the low band
// and the remaining high band each follow the same oscillator, the high band a quarter cycle
// ahead. WAVE bends the oscillator from a sine toward a square. No makeup gain: at DEPTH 0
// the two bands add back up to the input.
class FremolaEngine
{
public:
    struct ChannelState
    {
        float lowPass = 0.0f;
        float lowPassK = 1.0f;
        float phase = 0.0f;
        float increment = 0.0f;
    };

    void prepare(double sampleRate, int blockSize);
    void reset() noexcept;
    // Returns the oscillator rate in Hz (0.5 to 12).
    float setControls(float rateKnob, float depth, float wave) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Gain of a band whose oscillator sits at `phase`: 1 at the shaped peak, 1 - 2 * half at
    // the trough. k is the shaping steepness (1 to 10) and norm = tanh(k).
    static float bandGain(float phase, float k, float norm, float half) noexcept;

    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    struct BandGains
    {
        float low, high;
    };
    static BandGains gainsAt(float phase, float k, float norm, float half) noexcept;
    float processChannel(ChannelState& state, float x, BandGains gains) noexcept;

    double sampleRate = 48000.0;
    float rateKnob = 0.4f;
    float depth = 0.6f;
    float wave = 0.0f;
    float depthSmoothed = 0.0f;
    float depthK = 1.0f;
    float waveSmoothed = 0.0f;
    float waveK = 1.0f;
    float normK = 0.0f; // the k that norm = tanh(k) was computed for
    float norm = 0.0f;
    ChannelState left;
    ChannelState right;
};
} // namespace quorvane
