#pragma once

#include "galdris/models/Model.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace galdris
{
// The sentences a failed load shows the user; "Galdris" is the pedal's name.
namespace loadMessage
{
// Status 1: the file moved or cannot be opened.
inline constexpr const char* fileMissing = "That file is no longer where it was.";
inline constexpr const char* cannotOpen = "That file could not be opened.";
// Status 2: not a kind of file this pedal plays.
inline constexpr const char* aiffCabinet = "Cabinets load as WAV. Export this one as a WAV and try again.";
inline constexpr const char* notACapture = "That file is not a capture this pedal plays.";
inline constexpr const char* unknownKind = "Galdris plays NAM captures, AIDA-X models and WAV cabinets.";
// Status 3: damaged or unreadable.
inline constexpr const char* notJson = "That file is not readable as a model.";
inline constexpr const char* namInvalid = "That file is not a complete NAM capture. Download it again, or try another.";
inline constexpr const char* namDamaged = "That capture is incomplete or damaged. Download it again, or try another.";
inline constexpr const char* namNoNetwork = "That capture could not be built. It may be a newer NAM file than this build plays.";
inline constexpr const char* cabinetNoNetwork = "That cabinet file could not be read.";
inline constexpr const char* cabinetUnreadable = "That cabinet file could not be read. Cabinets load as WAV impulse responses.";
// Status 4: valid, but this build cannot play it.
inline constexpr const char* namUnsupported = "This build cannot run that capture. It may be a newer NAM file than this build plays.";
inline constexpr const char* aidaUnknownLayer = "That model uses a layer this build does not run.";
inline constexpr const char* aidaUnbuildable = "That model could not be built. It may use a layer this build does not run.";

// "That WAV is <seconds> seconds long. A cabinet is a short impulse response, not a recording."
juce::String wavTooLong(std::int64_t seconds);
} // namespace loadMessage

// The outcome of loading a model file: the model, or why there is none.
struct LoadResult
{
    enum Status : std::int32_t
    {
        loaded = 0,
        missing = 1,     // the file moved or cannot be opened
        wrongKind = 2,   // not a kind of file this pedal plays
        damaged = 3,     // damaged or unreadable
        unsupported = 4, // valid, but this build cannot play it
    };

    LoadResult() = default;
    LoadResult(LoadResult&&) noexcept = default;
    LoadResult& operator=(LoadResult&&) noexcept = default;
    LoadResult(const LoadResult&) = delete;
    LoadResult& operator=(const LoadResult&) = delete;

    static LoadResult failure(std::int32_t status, const juce::String& message, const juce::String& detail = {});
    static LoadResult success(std::unique_ptr<Model> model);

    bool ok() const noexcept { return status == loaded && model != nullptr; }

    std::unique_ptr<Model> model; // empty unless status is 0
    std::int32_t status = wrongKind;
    juce::String message;         // one sentence for the user; empty when loaded
    juce::String detail;          // the library error behind a status 3 or 4, when there was one
};
} // namespace galdris
