#pragma once

#include <cstdint>
#include <vector>

namespace neural
{
// One rate-changing step of the resampling container: a Kaiser-windowed sinc, read from a
// polyphase table (linearly between neighbouring phases), evaluated at output positions that
// advance by a fixed step through a stream of input samples. Positions are in input samples,
// input sample 0 at position 0; inputs before 0 count as silence.
class ResamplingStage
{
public:
    struct Design
    {
        double cutoff = 0.25;     // cycles per input sample: the middle of the transition band
        int halfWidth = 8;        // the kernel spans +-halfWidth input samples
        double beta = 9.0;        // Kaiser window shape
        double step = 1.0;        // input samples per output sample
        double firstPosition = 0; // where output 0 sits
        int maxPush = 1;          // most input samples pushed between two pulls
        int slack = 0;            // extra input samples that may wait ahead of the next output
    };

    // Off the audio thread: builds the table and sizes the history.
    void configure(const Design& design);

    // Real-time: appends input samples (at most maxPush since the last pull).
    void push(const float* samples, int count) noexcept;
    // Whether every input the next output needs has been pushed.
    bool canPull() const noexcept { return position + halfWidth < pushed; }
    // The next output sample; its inputs must be there (canPull), else silence comes out.
    float pull() noexcept;

    int getHalfWidth() const noexcept { return halfWidth; }

private:
    std::vector<float> base;  // (phases + 1) rows of 2 * halfWidth taps
    std::vector<float> slope; // row p + 1 minus row p, for the linear step between phases
    std::vector<float> buffer;
    int halfWidth = 0;
    int taps = 0;
    int phases = 1;
    std::int64_t stepWhole = 1;
    double stepFraction = 0.0;
    std::int64_t position = 0; // whole part of the next output's position
    double fraction = 0.0;     // its fractional part, 0 <= fraction < 1
    std::int64_t bufferStart = 0; // stream index of buffer[0]
    std::int64_t pushed = 0;      // stream index one past the newest input
};
} // namespace neural
