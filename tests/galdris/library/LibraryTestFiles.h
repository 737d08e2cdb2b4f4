#pragma once

// Library folders and tiny captures, models and cabinets written by the library tests.

#include "galdris/library/Library.h"
#include "neural/dsp/WavFile.h"
#include "tests/support/TempHome.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace library_files
{
namespace fs = std::filesystem;

// A fresh, not yet created folder in the test's home.
inline fs::path freshFolder(const std::string& name)
{
    const auto folder = fs::path(quorvane_test::temporaryHome()) / "libraries" / name;
    fs::remove_all(folder);
    return folder;
}

inline galdris::Library libraryAt(const fs::path& folder) { return galdris::Library(galdris::utf8FromPath(folder)); }

inline void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pass-through NAM capture that states its loudness, so loading measures nothing.
inline nlohmann::json captureDocument(const std::string& embeddedName = "Plexi", double loudness = -18.5)
{
    return {{"version", "0.5.4"},
            {"architecture", "Linear"},
            {"config", {{"receptive_field", 1}, {"bias", false}}},
            {"weights", {1.0}},
            {"sample_rate", 48000},
            {"metadata",
             {{"name", embeddedName},
              {"loudness", loudness},
              {"gear_make", "Marshall"},
              {"gear_model", "1959"},
              {"gear_type", "amp"},
              {"tone_type", "crunch"}}}};
}

inline fs::path writeCapture(const fs::path& folder, const std::string& name,
                             const nlohmann::json& document = captureDocument())
{
    const auto file = folder / galdris::pathFromUtf8(name);
    writeText(file, document.dump());
    return file;
}

// An AIDA-X model of one dense layer.
inline fs::path writeAida(const fs::path& folder, const std::string& name)
{
    const nlohmann::json document = {
        {"in_shape", {nullptr, nullptr, 1}},
        {"layers",
         {{{"type", "dense"}, {"activation", ""}, {"shape", {nullptr, nullptr, 1}}, {"weights", {{{1.0}}, {0.0}}}}}}};
    const auto file = folder / galdris::pathFromUtf8(name);
    writeText(file, document.dump());
    return file;
}

// A short cabinet impulse response.
inline fs::path writeCabinet(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    const auto file = folder / galdris::pathFromUtf8(name);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    neural::writeFloatWav(file.string(), {impulse}, 48000.0);
    return file;
}

// Sets a file's modification time to whole Unix seconds.
// A TONE3000 source record with every field filled, as a download leaves it.
inline galdris::SourceInfo tone3000Source(std::int64_t toneId, std::int64_t modelId, const std::string& title)
{
    galdris::SourceInfo source;
    source.service = "tone3000";
    source.toneId = toneId;
    source.modelId = modelId;
    source.toneTitle = title;
    source.creator = "maker";
    source.creatorName = "The Maker";
    source.gear = "amp";
    source.format = "nam";
    source.license = "CC-BY";
    source.url = "https://example.invalid/t/" + std::to_string(toneId);
    source.image = "https://example.invalid/t/" + std::to_string(toneId) + ".jpg";
    return source;
}

inline void setModifiedSeconds(const fs::path& file, std::int64_t unixSeconds)
{
    const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}
} // namespace library_files
