#include "galdris/library/UserPresetStore.h"

#include "galdris/library/Library.h"
#include "galdris/models/LoadFile.h"
#include "platform/files/FileStatus.h"
#include "platform/files/ReplaceFile.h"
#include "platform/text/XmlText.h"

#include <fstream>
#include <system_error>

namespace galdris
{
namespace fs = std::filesystem;

namespace
{
fs::path pathOf(const juce::File& file) { return pathFromUtf8(file.getFullPathName().toStdString()); }

fs::path withSuffix(const fs::path& path, const std::string& suffix)
{
    return pathFromUtf8(utf8FromPath(path) + suffix);
}

bool writeWhole(const fs::path& file, const juce::String& text)
{
    // Opening a FIFO for writing would wait for a reader and freeze the message thread.
    if (const auto kind = platform::fileStatus(file).kind;
        kind != platform::FileStatus::missing && kind != platform::FileStatus::regular)
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;
    const char* bytes = text.toRawUTF8();
    out.write(bytes, static_cast<std::streamsize>(text.getNumBytesAsUTF8()));
    out.flush();
    const bool written = out.good();
    out.close();
    return written && ! out.fail();
}

// Only what this save wrote goes: a folder or a FIFO at the temporary name stays.
void removeTemporary(const fs::path& temporary)
{
    if (platform::fileStatus(temporary).kind == platform::FileStatus::regular)
    {
        std::error_code error;
        fs::remove(temporary, error);
    }
}

// Keeps a file that was not presets for the user to recover instead of overwriting it.
bool setAsideBroken(const fs::path& presetsFile)
{
    const auto base = utf8FromPath(presetsFile) + ".broken-" + std::to_string(unixNow());
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto target = pathFromUtf8(attempt == 1 ? base : base + "-" + std::to_string(attempt));
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        fs::rename(presetsFile, target, error);
        return ! error;
    }
    return false;
}

// Presets nest a few levels. A deeper document is not ours, and it is refused before parsing:
// the parser recurses once per level, and each level written back indents every line below it,
// so a few thousand levels would make a file of many megabytes that no load reads again.
constexpr int maxPresetDepth = 64;
} // namespace

void UserPresetStore::load()
{
    entries.clear();
    condition = FileCondition::none;
    if (file == juce::File())
        return;
    const auto path = pathOf(file);
    const auto kind = platform::fileStatus(path).kind;
    if (kind == platform::FileStatus::missing || kind == platform::FileStatus::directory)
        return;
    if (kind != platform::FileStatus::regular)
    {
        condition = FileCondition::unreadable; // a FIFO or a device is never opened for reading
        return;
    }

    const auto contents = detail::readRegularFile(path, kMaxFileBytes);
    if (contents.outcome == detail::FileBytes::notRegular && platform::fileStatus(path).kind == platform::FileStatus::missing)
        return; // gone since the status read
    if (contents.outcome == detail::FileBytes::notRegular || contents.outcome == detail::FileBytes::unreadable)
    {
        condition = FileCondition::unreadable;
        return;
    }
    condition = FileCondition::broken;
    if (contents.outcome != detail::FileBytes::read)
        return;

    // Parsed from a string, the document has no input source, so no external entity it names is
    // ever opened; our writer never writes a document type, so one marks a foreign file.
    if (! platform::isReadableXml(reinterpret_cast<const char*>(contents.bytes.data()), contents.bytes.size(), maxPresetDepth))
        return;
    const auto text = juce::String::createStringFromData(contents.bytes.data(), static_cast<int>(contents.bytes.size()));
    if (text.contains("<!DOCTYPE"))
        return;
    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || root->getTagName() != "GaldrisUserPresets")
        return;
    condition = FileCondition::read;

    for (const auto* preset : root->getChildWithTagNameIterator("preset"))
    {
        const auto name = cleanName(preset->getStringAttribute("name"));
        const auto* first = preset->getFirstChildElement();
        const auto state = first != nullptr ? juce::ValueTree::fromXml(*first) : juce::ValueTree();
        if (name.isNotEmpty() && state.isValid() && indexOf(name) < 0)
            entries.push_back({ name, state });
    }
}

int UserPresetStore::indexOf(const juce::String& name) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}

juce::String UserPresetStore::cleanName(const juce::String& name)
{
    auto clean = name.replaceCharacters("\r\n\t", "   ").trim();
    if (clean.length() > kMaxNameLength)
        clean = clean.substring(0, kMaxNameLength).trimEnd();
    return clean;
}

platform::FileLock UserPresetStore::lockForChange() const
{
    if (file == juce::File())
        return platform::FileLock({}, 0);
    // The lock file lies beside the presets, so the first save of all needs the folder too.
    const auto target = pathOf(file);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    return platform::FileLock(withSuffix(target, ".lock"), kLockWaitMs);
}

juce::String UserPresetStore::put(const juce::String& name, const juce::ValueTree& state)
{
    const auto lock = lockForChange();
    load();
    if (condition == FileCondition::unreadable)
        return {};

    auto n = cleanName(name);
    if (n.isEmpty())
        n = "Untitled";
    auto tree = state.createCopy();
    tree.removeProperty("preset", nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).getProperty("id").toString() == "engaged")
            tree.removeChild(i, nullptr);

    if (const auto i = indexOf(n); i >= 0)
        entries[static_cast<size_t>(i)].state = tree;
    else
        entries.push_back({ n, tree });
    return save() ? n : juce::String();
}

bool UserPresetStore::save()
{
    if (file == juce::File())
        return false;
    juce::XmlElement root("GaldrisUserPresets");
    root.setAttribute("version", "1");
    for (const auto& entry : entries)
    {
        auto* preset = root.createNewChildElement("preset");
        preset->setAttribute("name", entry.name);
        if (entry.state.isValid())
            if (auto xml = entry.state.createXml())
                preset->addChildElement(xml.release());
    }

    const auto target = pathOf(file);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (! fs::is_directory(target.parent_path(), error))
        return false;

    const auto temporary = withSuffix(target, ".tmp");
    // The default format: the declaration, CR LF line ends, two-space indent, 60-column wrap.
    if (! writeWhole(temporary, root.toString()))
    {
        removeTemporary(temporary);
        return false;
    }
    if (condition == FileCondition::broken && platform::fileStatus(target).kind == platform::FileStatus::regular)
    {
        if (! setAsideBroken(target))
        {
            removeTemporary(temporary);
            return false;
        }
        condition = FileCondition::read;
    }
    if (! platform::replaceFile(temporary, target))
    {
        removeTemporary(temporary);
        return false;
    }
    return true;
}
} // namespace galdris
