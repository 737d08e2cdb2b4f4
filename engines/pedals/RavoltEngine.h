#pragma once

namespace quorvane
{
// The overdrive: a follower-driven soft clipper with an antiderivative-anti-aliased tanh,
// a drive-dependent input high-pass, a tone low-pass and a loudness table over DRIVE.
// Every knob-dependent value is smoothed and recomputed once per sample frame.
class RavoltEngine
{
public:
    struct ChannelState
    {
        float previousInput;
        float dcOut;
        float previousDc;
        float highPass;
        float follower;
        float previousClipInput;
        float previousClipAntiderivative;
        float previousClipOutput;
        float secondDcOut;
        float toneLowPass;
    };

    void prepare(double sampleRate, int blockSize) noexcept;
    void reset() noexcept;
    // Stores the knobs DRIVE, TONE, LEVEL clamped to 0..1; process derives the rest.
    void setControls(float drive, float tone, float level) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Loudness compensation in dB at a DRIVE value, from the table at DRIVE steps of 0.1.
    static float compensationDb(float drive) noexcept;
    // ln(cosh(u)) in the form that doesn't overflow for large |u|.
    static float clipperAntiderivative(float u) noexcept;

    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    void updateControls() noexcept;
    float processChannel(ChannelState& state, float x) const noexcept;
    float toneTarget() const noexcept;

    ChannelState left{};
    ChannelState right{};
    double sampleRate = 48000.0;
    float drive = 0.4f;
    float tone = 0.5f;
    float level = 0.7f;
    float driveGain = 1.0f;
    float highPassHz = 120.0f;
    float toneSmoothed = 0.5f;
    float levelComp = 1.0f;
    float outputLevel = 0.7f;
    // Targets that cost a pow or an exp, recomputed only when what they follow changes.
    float compDrive = -1.0f; // the DRIVE compGain and driveGoal were computed for
    float compGain = 1.0f;
    float driveGoal = 1.2f;
    float toneSeen = -1.0f; // the TONE toneGoal was computed for
    float toneGoal = 0.5f;
    float poleHz = -1.0f; // the corner highPassPole was computed for
    float smoothK = 0.0f;
    float highPassPole = 0.98f;
    float toneK = 0.5f;
    float dcPole = 0.999f;
    float attackK = 0.0f;
    float releaseK = 0.0f;
};
} // namespace quorvane
