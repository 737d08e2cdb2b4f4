#pragma once

#include <cstdint>
#include <string>

namespace galdris
{
// Where a library file came from; empty for a file the user imported.
struct SourceInfo
{
    std::string service;   // "tone3000" for the TONE3000 catalogue
    std::int64_t toneId = 0;
    std::int64_t modelId = 0;
    std::string toneTitle;
    std::string creator;
    std::string creatorName;
    std::string gear;
    std::string format;
    std::string license;
    std::string url;
    std::string image;

    bool operator==(const SourceInfo&) const = default;
};
} // namespace galdris
