#pragma once

namespace galdris
{
// Keeps the second chain as loud as the first: a static gain from the chain measurement,
// a re-balancing ramp after a model change and, while a second amp is loaded, an adaptive
// match from the chains' recent loudness.
//
// In this form the gain is the measurement's static gain, taken over at once; the
// K-weighted loudness blocks, the adaptive match and the ramps come with the full match.
class LevelMatch
{
public:
    void prepare(double sampleRate);
    // After a reset (rearm false) the next sample adopts the static gain; after a model or
    // setting change (rearm true) the gain holds until the next measurement.
    void restart(bool rearm) noexcept;
    // A new measurement was taken over: jump to its gain, or ramp to it over 0.25 s.
    void takeMeasurement(bool ramp) noexcept;
    // After a model change ended in this block: the chains' loudness changes (status 1 with
    // a change in dB, 0 none, -1 unmeasured) and the samples until the change is heard.
    void rebalance(bool secondTakesPart, int statusA, float dbA, int statusB, float dbB, int pending) noexcept;
    // One sample of the aligned first chain a, second chain b and dry d.
    float gain(float a, float b, float d, float staticGain) noexcept;
    // Restarts a match whose state is not finite; true when it did.
    bool guardNonFinite(float staticGain) noexcept;

    float lmGain = 1.0f;
    float lmPublished = 1.0f;
    bool settling = true;
    bool newMeasurement = false;
    bool rearmed = false;
    bool rampToNew = false;
};
} // namespace galdris
