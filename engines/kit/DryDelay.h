#pragma once

#include <vector>

// Delays a stereo dry signal by a whole number of samples so it lines up with a processed
// signal that has latency; a change of delay cross-fades from the old to the new delay over
// 5 ms. Audio thread only, except prepare.
class DryDelay
{
public:
    static constexpr int kMaxDelay = 8190;

    // Sizes the rings (allocates) and starts at delay 0.
    void prepare(double sampleRate);
    // Clamped to 0..kMaxDelay; a new value ramps from the current target over 5 ms.
    void setDelay(int samples);
    // Clamped to 0..kMaxDelay; begins at that delay without a ramp.
    void startAt(int samples);
    // In place or between separate buffers. Before prepare it passes the input through.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    int getDelay() const { return delay; }
    bool isPrepared() const { return ! ringL.empty(); }

private:
    static constexpr int kRingSize = 8192;
    static constexpr int kMask = kRingSize - 1;

    std::vector<float> ringL, ringR;
    int writePos = 0;
    int delay = 0;
    int oldDelay = 0;
    int rampLeft = 0;
    int rampLen = 240;
};
