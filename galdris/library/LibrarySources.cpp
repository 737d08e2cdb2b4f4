// TONE3000 source records, tone pictures and removal. Placeholders until they are built.
#include "galdris/library/Library.h"

namespace galdris
{
bool Library::recordSource(const std::string&, const SourceInfo&) const { return false; }
SourceInfo Library::sourceOf(const std::string&) const { return {}; }
std::string Library::findDownloaded(const std::string&, std::int64_t) const { return {}; }
std::filesystem::path Library::picturePath(std::int64_t toneId) const
{
    return folderPath / ".tone_pictures" / (std::to_string(toneId) + ".jpg");
}
bool Library::hasPicture(std::int64_t) const { return false; }
bool Library::savePicture(std::int64_t, const void*, size_t) const { return false; }
bool Library::remove(const std::string&) const { return false; }
} // namespace galdris
