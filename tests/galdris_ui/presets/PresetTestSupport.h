#pragma once

// What the preset bar's and preset card's tests share: presets written as another instance
// would write them, the preset menu's items read back, and the bar's controls found by name.

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace galdris_ui_test
{
// Writes the presets file afresh with one preset per name, each with a different "input" (0.1, 0.2, ...), as
// another instance would: the processor's current preset stays as it is.
inline void writePresets(PedalRig& rig, std::initializer_list<const char*> names)
{
    galdris::UserPresetStore store(rig.folders.presetsFile);
    const float before = rig.plain("input");
    float input = 0.1f;
    for (const char* name : names)
    {
        rig.setPlain("input", input);
        input += 0.1f;
        auto state = rig.processor.buildState();
        state.removeProperty("preset", nullptr);
        store.entries.push_back({ name, state });
    }
    rig.setPlain("input", before);
    ASSERT_TRUE(store.save());
    rig.processor.presets.load();
}

// The names in the presets file as another instance reads it.
inline juce::StringArray storedNames(const PedalRig& rig)
{
    galdris::UserPresetStore store(rig.folders.presetsFile);
    store.load();
    juce::StringArray names;
    for (const auto& entry : store.entries)
        names.add(entry.name);
    return names;
}

// Makes the presets file unwritable: a folder with something inside stands at its temporary name.
inline void blockPresetWrites(const PedalRig& rig)
{
    const std::filesystem::path temporary(rig.folders.presetsFile.getFullPathName().toStdString() + ".tmp");
    std::filesystem::create_directories(temporary / "inside");
}

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked, separator;
};

inline std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator });
    }
    return items;
}

// The face's child of that name ("preset:prev", "preset:next", "preset:menu").
inline juce::Component& childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return *child;
    ADD_FAILURE() << "no child " << name;
    return parent;
}

inline int alphaByte(const juce::Component& component) { return juce::roundToInt(component.getAlpha() * 255.0f); }
} // namespace galdris_ui_test
