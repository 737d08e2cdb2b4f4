#pragma once

#include "galdris/library/SourceInfo.h"

#include <cstdint>
#include <string>

namespace galdris
{
// One file of the capture library: its metadata (kept in its sidecar, from fileName to toneType)
// and its index record (pack, favorite, lastLoadedAt, source).
struct LibraryEntry
{
    std::string fileName; // UTF-8, with its extension; also the file's key in the index
    std::string format;   // as the model's info record gives it; "IR" marks a cabinet
    std::string embeddedName;
    double trainedSampleRate = -1.0; // -1 when the file states none
    bool hasLoudness = false;
    double loudnessDb = 0.0;
    bool loudnessMeasured = false;
    std::int64_t sizeBytes = 0;  // 0 when it could not be read
    std::int64_t importedAt = 0; // Unix seconds
    std::string gearMake;
    std::string gearModel;
    std::string gearType;
    std::string toneType;
    std::string pack; // empty for a single file
    bool favorite = false;
    std::int64_t lastLoadedAt = 0; // Unix seconds; 0 means never
    SourceInfo source;
};
} // namespace galdris
