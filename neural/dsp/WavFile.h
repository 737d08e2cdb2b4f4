#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace neural
{
// What the header of a WAV file says, learnt without reading a single sample.
struct WavInfo
{
    std::int64_t frames = 0;   // whole frames present (a data size beyond the file is clipped)
    double sampleRate = -1.0;  // -1: the file gives no rate (its rate field is 0)
    int channels = 0;
    int bitsPerSample = 0;     // container bits: 16, 24 or 32
    bool isFloat = false;      // 32-bit IEEE float rather than PCM
    std::int64_t dataOffset = 0; // byte offset of the first sample in the file
};

class WavError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Header pass only: RIFF/WAVE, mono or stereo, PCM 16/24/32 or 32-bit float (plain or
// WAVE_FORMAT_EXTENSIBLE), at least one frame. Throws WavError for anything else.
WavInfo readWavInfo(const std::string& path);

struct WavData
{
    WavInfo info;
    std::vector<std::vector<float>> channels; // one vector of info.frames samples per channel
};

// The header pass, then every sample as float (PCM scaled by 2^-(bits-1), float as stored).
// A non-finite sample is an error. Throws WavError.
WavData readWav(const std::string& path);

// Writes a 32-bit float WAV (plain IEEE float format, 44-byte header). Throws WavError when
// there is no channel, the channels differ in length, the rate is not a positive 32-bit
// value, the data would exceed the format's 4 GiB or the file cannot be written.
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                   double sampleRate);
} // namespace neural
