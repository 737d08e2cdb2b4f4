#pragma once

#include "galdris/models/AidaModel.h"
#include "galdris/models/LoadResult.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace galdris
{
// A model file read and parsed once: every build makes a new, independent model from the parsed
// document, so the copies other chains play need no second read. Immutable, so models on any
// thread may share it.
class ModelSource
{
public:
    using Build = std::function<LoadResult()>;
    explicit ModelSource(Build builder) : build(std::move(builder)) {}

    // A new model (no loudness step), carrying this source for its own copies.
    static LoadResult make(std::shared_ptr<const ModelSource> source);

private:
    Build build;
};

// Turns a capture, model or cabinet file into a playable model, measuring (once per file
// version per process) the loudness of a capture whose file gives none. Any thread; blocks for
// reading, building and, on a cache miss, one measurement. Never throws.
LoadResult loadModelFile(const std::filesystem::path& file);

// The dispatcher, by extension and (for ".json" and ".aidax") by content; no loudness step.
LoadResult loadByFileType(const std::filesystem::path& file);

// The loudness step: a loaded capture without a loudness gets the cached or a measured one.
void finishLoad(LoadResult& result, const std::filesystem::path& file);

// A NAM capture file (".nam", or NAM data in a ".json" file).
LoadResult loadNamFile(const std::filesystem::path& file);

// A WAV impulse response of at most two seconds.
LoadResult loadCabinetWav(const std::filesystem::path& file);

// Loudness in dB of the bare network's response to the loudness test signal; NaN when the
// model cannot render offline. Leaves the model unprepared.
double measureLoudness(Model& model);

namespace detail
{
// A "samplerate" written as text: a decimal number read from its start after leading blanks
// (locale-free, a leading "+" allowed, trailing text ignored). -1 when the text does not begin
// with a number or the number is out of range, infinite or NaN.
double parseRateText(std::string_view text);

// How many loudness measurements the loudness step has made in this process.
std::int64_t loudnessMeasurements();

// The rates a capture, model or cabinet may declare, and the detail text of one outside them.
bool isPlayableRate(double rate);
juce::String unplayableRateDetail(double rate);
} // namespace detail
} // namespace galdris
