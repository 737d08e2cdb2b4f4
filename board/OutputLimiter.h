#pragma once

// The standalone program's last stage: a peak limiter with instant attack and a 100 ms
// release under a 0.98 ceiling, the same gain on both channels. Audio thread only.
struct OutputLimiter
{
    float ceiling = 0.98f;
    double releaseCoeff = 0.0002;
    double gain = 1.0;
    double armedRate = 0.0;

    // Re-arms for a new sample rate: unity gain and that rate's release.
    void arm(double sampleRate);
    // In place; right may be null.
    void process(float* left, float* right, int n) noexcept;
};
