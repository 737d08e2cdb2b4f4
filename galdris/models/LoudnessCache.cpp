/*
 * Remembers measured loudness per file version in a process-wide map: the key joins path, size and
 * last write time, so an edited file misses its old entry.
 */
#include "galdris/models/LoudnessCache.h"

#include <limits>
#include <system_error>

namespace galdris
{
LoudnessCache& LoudnessCache::instance()
{
    // Initialised once even when threads race to the first call.
    static LoudnessCache cache;
    return cache;
}

LoudnessCache::Key LoudnessCache::keyFor(const std::filesystem::path& file)
{
    Key key;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
    {
        key.size = std::numeric_limits<std::uint64_t>::max();
        key.time = 0;
    }
    else
    {
        key.size = size;
        const auto written = std::filesystem::last_write_time(file, error);
        key.time = error ? std::numeric_limits<std::int64_t>::min()
                         : static_cast<std::int64_t>(written.time_since_epoch().count());
    }

    // Purely textual: "a/../b.nam" and "b.nam" share a key, while a symlink gets a key of its own.
    // If no absolute path can be formed, the path is used as given.
    auto absolute = std::filesystem::absolute(file, error);
    if (error)
        absolute = file;
    const auto text = absolute.lexically_normal().u8string();
    key.path.assign(reinterpret_cast<const char*>(text.data()), text.size());
    return key;
}

std::optional<double> LoudnessCache::find(const Key& key) const
{
    const std::lock_guard lock(mutex);
    const auto entry = entries.find(key);
    if (entry == entries.end())
        return std::nullopt;
    return entry->second;
}

void LoudnessCache::store(const Key& key, double loudnessDb)
{
    const std::lock_guard lock(mutex);
    entries[key] = loudnessDb;
}
} // namespace galdris
