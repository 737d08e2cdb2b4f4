#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace galdris
{
// The loudness measured for each file version this process has loaded, kept until exit.
// The mutex guards only lookup and insertion, never a measurement.
class LoudnessCache
{
public:
    struct Key
    {
        std::string path;        // absolute, lexically normal, UTF-8
        std::uint64_t size = 0;  // all ones when the size cannot be read
        std::int64_t time = 0;   // last write; the smallest value when it cannot be read
        auto operator<=>(const Key&) const = default;
    };

    // The process's one cache.
    static LoudnessCache& instance();

    static Key keyFor(const std::filesystem::path& file);

    std::optional<double> find(const Key& key) const;
    // Creates or overwrites the entry.
    void store(const Key& key, double loudnessDb);

private:
    mutable std::mutex mutex;
    std::map<Key, double> entries;
};
} // namespace galdris
