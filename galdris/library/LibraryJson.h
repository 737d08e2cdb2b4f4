#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The JSON text form of the library's own files (index and sidecars), and bounded reading of
// them. Nothing here throws.
namespace galdris::detail
{
inline constexpr std::uint64_t maxIndexBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t maxSidecarBytes = std::uint64_t{1} << 20;

// One space of indentation per level, keys in byte order, raw UTF-8, non-finite numbers as
// null, no final line break. Empty when the value holds text that is not UTF-8.
std::optional<std::string> libraryJsonText(const nlohmann::json& value);

struct JsonFile
{
    enum Outcome
    {
        parsed,
        missing,    // nothing at the path (a dangling link included)
        unparsable, // read, but not JSON, too deep, or over the cap
        unreadable, // there, but not a regular file or not read
    };

    Outcome outcome = unreadable;
    nlohmann::json value;
};

// The first JSON value of a regular file of at most maxBytes bytes.
JsonFile readJsonFile(const std::filesystem::path& file, std::uint64_t maxBytes);

// Members of an object, absent when missing or of another type (or out of range).
std::string textMember(const nlohmann::json& object, const char* key);
std::optional<bool> boolMember(const nlohmann::json& object, const char* key);
// An integer; with acceptFraction a number with a fraction too, cut toward zero.
std::optional<std::int64_t> integerMember(const nlohmann::json& object, const char* key, bool acceptFraction);
std::optional<double> numberMember(const nlohmann::json& object, const char* key);
} // namespace galdris::detail
