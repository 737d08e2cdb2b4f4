#pragma once

// Small capture, model and cabinet files written by the model tests into the test's home.

#include "neural/dsp/WavFile.h"
#include "tests/neural/dsp/WavBytes.h"
#include "tests/support/TempHome.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace model_files
{
inline std::filesystem::path folder()
{
    const auto path = std::filesystem::path(quorvane_test::temporaryHome()) / "models";
    std::filesystem::create_directories(path);
    return path;
}

inline std::filesystem::path writeText(const std::string& name, const std::string& text)
{
    const auto path = folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

// A "Linear" NAM capture: weight k multiplies x[t - k], then the bias when there is one.
inline nlohmann::json linearNam(std::vector<float> taps, bool bias, double sampleRate = -1.0)
{
    nlohmann::json document = {{"version", "0.5.4"},
                               {"architecture", "Linear"},
                               {"config", {{"receptive_field", bias ? taps.size() - 1 : taps.size()}, {"bias", bias}}},
                               {"weights", taps}};
    if (sampleRate > 0.0)
        document["sample_rate"] = sampleRate;
    return document;
}

// Passes its input through unchanged.
inline nlohmann::json identityNam(double sampleRate = -1.0) { return linearNam({1.0f}, false, sampleRate); }

// An "LSTM" capture with the given sizes and count of (zero) weights.
inline nlohmann::json lstmNam(int layers, int inputs, int hidden, std::size_t weights)
{
    return {{"version", "0.5.4"},
            {"architecture", "LSTM"},
            {"config", {{"num_layers", layers}, {"input_size", inputs}, {"hidden_size", hidden}}},
            {"weights", std::vector<float>(weights, 0.0f)}};
}

// An AIDA-X model of one dense layer: y = weight * x + bias.
inline nlohmann::json denseAida(float weight = 1.0f, float bias = 0.0f)
{
    return {{"in_shape", {nullptr, nullptr, 1}},
            {"layers",
             {{{"type", "dense"}, {"activation", ""}, {"shape", {nullptr, nullptr, 1}}, {"weights", {{{weight}}, {bias}}}}}}};
}

inline std::filesystem::path writeJson(const std::string& name, const nlohmann::json& document)
{
    return writeText(name, document.dump());
}

// A 32-bit float WAV.
inline std::filesystem::path writeWav(const std::string& name, const std::vector<std::vector<float>>& channels,
                                      double sampleRate)
{
    const auto path = folder() / name;
    neural::writeFloatWav(path.string(), channels, sampleRate);
    return path;
}

// A mono 16-bit WAV of the given frames whose rate field is 0: a file that gives no rate.
inline std::filesystem::path writeRatelessWav(const std::string& name, std::uint32_t frames)
{
    wav_bytes::Format format;
    format.rate = 0;
    wav_bytes::Bytes samples;
    for (std::uint32_t i = 0; i < frames; ++i)
        samples.u16(i == 0 ? 0x4000 : 0);
    const auto bytes = wav_bytes::riff(wav_bytes::Bytes(wav_bytes::fmtChunk(format)).append(wav_bytes::chunk("data", samples)));
    const auto path = folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.data.size()));
    return path;
}

// A unit impulse followed by silence.
inline std::vector<float> impulse(std::size_t length, std::size_t at = 0)
{
    std::vector<float> signal(length, 0.0f);
    signal[at] = 1.0f;
    return signal;
}
} // namespace model_files
