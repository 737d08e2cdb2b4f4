#include "galdris/library/UserPresetStore.h"

namespace galdris
{
void UserPresetStore::load()
{
    entries.clear();
    if (file == juce::File() || ! file.existsAsFile())
        return;
    const auto root = juce::parseXML(file);
    if (root == nullptr || root->getTagName() != "GaldrisUserPresets")
        return;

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
} // namespace galdris
