#pragma once

namespace galdris
{
// The chain's noise gate: keyed from the chain's own input level, applied after the amp and
// the cabinet. Its threshold sits a fixed ratio below a slowly decaying peak of the level,
// limited to a window, with hysteresis and a hold; the gain follows a smooth power curve.
class NoiseGate
{
public:
    // The "gate" choices.
    static constexpr int kOff = 0;
    static constexpr int kSoft = 1;
    static constexpr int kTight = 2;

    // Times in seconds; the coefficients made from them are retention factors.
    struct Constants
    {
        double fastAttack, fastRelease, slow, peakDecay, open, close, hold;
        float ratio, minThreshold, maxThreshold, exponent;
    };
    // "Off" keeps the "Soft" constants but does not run.
    static constexpr Constants kSoftConstants { 0.001, 0.100, 0.025, 4.0, 0.002, 0.250, 0.2,
                                                0.003981f, 0.0007f, 0.0028f, 2.0f };
    static constexpr Constants kTightConstants { 0.001, 0.035, 0.025, 4.0, 0.0015, 0.040, 0.04,
                                                 0.019953f, 0.0014f, 0.006f, 1.6f };

    // Fills the constants of a choice at a rate; the levels and the gain carry over.
    void makeConstants(int gateChoice, double sampleRate) noexcept;
    // Clears the levels and the gain, then makes the constants.
    void reset(int gateChoice, double sampleRate) noexcept;
    // Clears the levels and the gain only (the repair of a state found not finite).
    void resetLevels() noexcept;
    bool isFinite() const noexcept;
    bool needsConstants(int gateChoice, double sampleRate) const noexcept
    {
        return gateChoice != madeForGate || sampleRate != madeForRate;
    }
    // Gates m samples of signal in place, keyed from detector.
    void apply(const float* detector, float* signal, int m) noexcept;

    // The threshold for the present peak, inside its window.
    float threshold() const noexcept;

    float fastLevel = 0.0f;
    float slowLevel = 0.0f;
    float peakLevel = 0.0f;
    float gateGain = 1.0f;
    bool gateOpen = true;
    int holdLeft = 0;
    int holdLen = 0;

    float fastAttack = 0.0f, fastRelease = 0.0f, slowCoef = 0.0f, peakDecay = 0.0f, openCoef = 0.0f,
          closeCoef = 0.0f;
    float ratio = 0.0f, minThreshold = 0.0f, maxThreshold = 0.0f, exponent = 2.0f;

    int madeForGate = -1;
    double madeForRate = 0.0;
};
} // namespace galdris
