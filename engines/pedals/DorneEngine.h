#pragma once

namespace quorvane
{
// The fuzz: DC and lows removed, a tanh and hard-clip blend driven with an offset, a level
// follower that sags the drive on loud playing, a second DC blocker and a TONE low-pass.
// A loudness table over FUZZ keeps the level roughly constant.
class DorneEngine
{
public:
    struct ChannelState
    {
        float previousInput;
        float dcOut;
        float dcPole;
        float previousShaped;
        float secondDcOut;
        float secondDcPole;
        float lowPass100;
        float lowPass100K;
        float toneLowPass;
        float toneK;
        float follower;
    };

    // Start values of the smoothed drive and output gain, also restored by reset.
    static constexpr float kDriveStart = 2.0f;
    static constexpr float kOutputStart = 0.3f;

    void prepare(double sampleRate, int blockSize) noexcept;
    void reset() noexcept;
    void setControls(float fuzz, float tone, float level) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Loudness compensation in dB at a FUZZ value, from the table at FUZZ steps of 0.1.
    static float compensationDb(float fuzz) noexcept;
    // The drive and output gain the smoothers glide toward at the current knobs.
    float driveTarget() const noexcept;
    float outputTarget() const noexcept;

    float getDriveGain() const noexcept { return driveGain; }
    float getOutputGain() const noexcept { return outputGain; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // A chunk of frames of one channel: the clipper's inputs (serial), the clipper (a loop
    // that compiles to vector code), then the filters after it (serial).
    void processChannel(ChannelState& state, const float* in, float* out, const float* drives,
                        const float* outputs, int n) const noexcept;
    void clearSignalState() noexcept;

    double sampleRate = 48000.0;
    float fuzz = 0.55f;
    float tone = 0.5f;
    float level = 0.7f;
    float attackK = 0.0f;
    float releaseK = 0.0f;
    float driveGain = kDriveStart;
    float driveK = 0.0f;
    float outputGain = kOutputStart;
    float outputK = 0.0f;
    ChannelState left{};
    ChannelState right{};
};
} // namespace quorvane
