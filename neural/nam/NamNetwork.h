#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace neural
{
// A built NAM network: one mono input, one output channel. Each network is driven by one thread
// at a time; separate networks may run on separate threads at once.
class NamNetwork
{
public:
    virtual ~NamNetwork() = default;
    NamNetwork(const NamNetwork&) = delete;
    NamNetwork& operator=(const NamNetwork&) = delete;

    // Allocates for blocks of up to maxBlock samples (max(1, maxBlock)), restores the state the
    // file gives and prewarms on silence until the output has settled, so that silence in gives
    // the settled silence output from the first sample on. The rate matters only to the LSTM's
    // settling limit (0.5 s). Not real-time safe.
    void reset(double sampleRate, int maxBlock);

    // Back to the settled silence state of the last reset (the file's state before the first),
    // without allocating: for guards on the audio thread.
    void clearState() noexcept;

    // n samples of in to out (in and out may be the same array); state carries across calls.
    // Allocates nothing, locks nothing, never throws. Blocks longer than maxBlock are split;
    // before the first reset the output is silence. A block whose output is not finite is
    // zeroed and the state cleared.
    void process(const float* in, float* out, int n) noexcept;
    // The channel-array form: inputs[0] in, outputs[0] out.
    void process(const float* const* inputs, float* const* outputs, int n) noexcept
    {
        process(inputs[0], outputs[0], n);
    }

    // The file's top-level "sample_rate" when it is a number > 0, else -1 (play at the host rate).
    double expectedSampleRate() const noexcept { return expectedRate; }
    int numOutputChannels() const noexcept { return 1; }
    // Metadata "loudness" (dB) when the file gives a finite number.
    std::optional<double> loudness() const noexcept { return loudnessDb; }
    bool hasLoudness() const noexcept { return loudnessDb.has_value(); }
    void setMetadataLoudness(std::optional<double> value) noexcept { loudnessDb = value; }

    int maxBlock() const noexcept { return maxBlockSize; }
    // Silence samples the last reset fed in.
    std::int64_t prewarmedSamples() const noexcept { return prewarmed; }

protected:
    explicit NamNetwork(double expectedSampleRate) : expectedRate(expectedSampleRate) {}

    // Sizes every buffer for chunks of up to maxChunk samples (min(maxBlock, chunkLimit())).
    virtual void allocate(int maxChunk) = 0;
    // The largest chunk processChunk takes, whatever maxBlock is: longer blocks are split.
    virtual int chunkLimit() const { return 4096; }
    // The state the file gives (zeros, or the LSTM's initial states).
    virtual void restoreFileState() noexcept = 0;
    // Silence samples that settle the network for sure, or -1 to feed silence until the output
    // settles (|Δy| < 1e-9 between checks 256 samples apart, at most 0.5 s).
    virtual std::int64_t settlingSamples() const = 0;
    // Remembers the settled state / brings it back (allocation-free).
    virtual void captureSettledState() = 0;
    virtual void restoreSettledState() noexcept = 0;
    virtual void processChunk(const float* in, float* out, int n) noexcept = 0;

private:
    void prewarm(double sampleRate);
    void run(const float* in, float* out, int n) noexcept;

    double expectedRate;
    std::optional<double> loudnessDb;
    int maxBlockSize = 0;
    int chunk = 0;
    bool settled = false;
    std::int64_t prewarmed = 0;
    std::vector<float> silence;
};
} // namespace neural
