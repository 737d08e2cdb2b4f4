// The face's preset bar: the box, the menu and its results, stepping, and the preset card's
// suggested names and commits.
#include "galdris_ui/Face.h"

#include "board_ui/look/Glyphs.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/face/FaceStrings.h"

namespace galdris_ui
{
namespace
{
// A preset's item id is this base plus its index in the store's list, so entry 0 is 101 and entry
// 7 is 108. The base keeps them clear of the menu commands 1 to 4 and of 0, which JUCE reports for
// a dismissed menu.
constexpr int firstPresetId = 101;
constexpr int lastSuggestionNumber = 99;

enum MenuResult
{
    saveAsNew = 1,
    saveOver = 2,
    renameCurrent = 3,
    deleteCurrent = 4,
};
} // namespace

// Brings the box and arrows in line with the store and the current preset without notifying
// listeners. It writes only what differs, because the timer calls it whenever a parameter has
// moved.
void Face::syncPresetBox()
{
    const auto& entries = processor.presets.entries;

    // Rebuilt only when a name changes, so an open box keeps its items and no change is sent.
    bool same = true;
    // Counts box rows while i counts entries; the two part at a blank name. Entries "A", "", "B"
    // need rows A with id 101 and B with id 103.
    int item = 0;
    for (size_t i = 0; i < entries.size() && same; ++i)
    {
        if (entries[i].name.isEmpty())
            continue; // no item, but its index still counts
        same = item < presetBox.getNumItems() && presetBox.getItemId(item) == firstPresetId + static_cast<int>(i)
            && presetBox.getItemText(item) == entries[i].name;
        ++item;
    }
    // The loop above proves only that each named entry has its row; the count catches surplus
    // rows, as after the last preset is deleted.
    if (! same || item != presetBox.getNumItems())
    {
        presetBox.clear(juce::dontSendNotification);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name.isNotEmpty())
                presetBox.addItem(entries[i].name, firstPresetId + static_cast<int>(i));
    }

    const int index = processor.presets.indexOf(processor.currentPreset);
    // Id 0 means no selection in JUCE, so the box shows no preset as chosen once presetUnchanged()
    // turns false.
    const int selected = index >= 0 && processor.presetUnchanged() ? firstPresetId + index : 0;
    if (presetBox.getSelectedId() != selected)
    {
        presetBox.setSelectedId(selected, juce::dontSendNotification);
        presetBox.repaint();
    }

    const bool any = ! entries.empty();
    for (auto* arrow : { &previousButton, &nextButton })
    {
        if (arrow->isEnabled() != any)
            arrow->setEnabled(any);
        // JUCE keeps a component's alpha in 8 bits, so 0.35 is stored as 89 and reads back as
        // about 0.349. Comparing in those steps avoids setting it again on every call.
        if (juce::roundToInt(arrow->getAlpha() * 255.0f) != (any ? 255 : 89))
            arrow->setAlpha(any ? 1.0f : 0.35f);
    }
}

Face::PresetMenu Face::buildPresetMenu()
{
    // Reloads first so the menu shows the store's present list; the box must follow, since
    // indexes, and with them item ids, may have moved.
    processor.presets.load();
    syncPresetBox();

    const auto& entries = processor.presets.entries;
    const auto& current = processor.currentPreset;
    const bool has = current.isNotEmpty() && processor.presets.indexOf(current) >= 0;
    const bool unchanged = has && processor.presetUnchanged();
    const auto ellipsis = board::glyphs::menuEllipsis();

    PresetMenu built;
    auto& menu = built.menu;
    menu.setLookAndFeel(&presetLook);
    if (entries.empty())
        menu.addItem(-1, strings::noPresetsYet, false);
    for (size_t i = 0; i < entries.size(); ++i)
        menu.addItem(firstPresetId + static_cast<int>(i), entries[i].name, true, unchanged && entries[i].name == current);
    menu.addSeparator();
    menu.addItem(saveAsNew, strings::saveAsNewPreset + ellipsis);
    menu.addItem(saveOver, has ? strings::saveOverNamed + current.quoted() : juce::String(strings::saveOverPreset), has);
    menu.addItem(renameCurrent, has ? strings::renameNamed + current.quoted() + ellipsis : juce::String(strings::renamePreset),
                 has);
    menu.addItem(deleteCurrent, has ? strings::deleteNamed + current.quoted() + ellipsis : juce::String(strings::deletePreset),
                 has);

    // The popup follows the face's scale but does not shrink below normal size: at 1.5 it is 330
    // wide with items 36 high, at 0.8 it stays 220 and 24. Its target area ends at the menu
    // button's right edge.
    const float s = juce::jmax(scale, 1.0f);
    presetLook.popupScale = s;
    const int width = juce::roundToInt(220.0f * s);
    const auto button = menuButton.getScreenBounds();
    built.options = juce::PopupMenu::Options()
                        .withTargetScreenArea({ button.getRight() - width, button.getY(), width, button.getHeight() })
                        .withMinimumWidth(width)
                        .withStandardItemHeight(juce::roundToInt(24.0f * s));

    // The menu is asynchronous and can outlive the face; the pointer then turns null and the
    // choice is dropped.
    juce::Component::SafePointer<Face> safe(this);
    built.chosen = [safe](int result)
    {
        if (auto* face = safe.getComponent())
            face->presetMenuChosen(result);
    };
    return built;
}

void Face::showPresetMenu()
{
    auto built = buildPresetMenu();
    // When set, the seam gets the built menu, options and callback in place of anything being
    // shown.
    if (presetMenuSeam)
        return presetMenuSeam(built);
    built.menu.showMenuAsync(built.options, std::move(built.chosen));
}

void Face::presetMenuChosen(int result)
{
    switch (result)
    {
        case saveAsNew: openPresetPanel(PresetPanel::Kind::save); return;
        case saveOver:
            // The item is disabled without a current preset; a blank name would save "Untitled".
            if (processor.currentPreset.isNotEmpty())
            {
                processor.saveUserPreset(processor.currentPreset);
                syncPlates();
            }
            return;
        case renameCurrent: openPresetPanel(PresetPanel::Kind::rename); return;
        case deleteCurrent: openPresetPanel(PresetPanel::Kind::remove); return;
        default: break;
    }
    // A dismissed menu returns 0, which gives -101 here and is rejected by the range check.
    const int index = result - firstPresetId;
    const auto& entries = processor.presets.entries;
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return; // dismissed, or the list shrank while the menu was open
    // A copy, so the name does not depend on the entry staying in place while the preset loads.
    const auto name = entries[static_cast<size_t>(index)].name;
    processor.loadUserPreset(name);
    syncPlates();
}

void Face::stepPreset(int delta)
{
    processor.presets.load();
    const auto& entries = processor.presets.entries;
    const int n = static_cast<int>(entries.size());
    if (n == 0)
        return;
    const int i = processor.presets.indexOf(processor.currentPreset);
    // Wraps at both ends: with 5 entries, -1 from index 0 gives 4 and +1 from index 4 gives 0. The
    // second + n keeps the result from going negative for a larger backward step. If the current
    // preset is not listed, forward starts at the first entry and backward at the last.
    const int target = i >= 0 ? ((i + n + delta) % n + n) % n : (delta > 0 ? 0 : n - 1);
    const auto name = entries[static_cast<size_t>(target)].name;
    processor.loadUserPreset(name);
    syncPlates();
}

// Chooses the card's starting text: the current name for a rename, a suggested free name for a
// save, and nothing for a removal.
void Face::openPresetPanel(PresetPanel::Kind kind)
{
    juce::String initial;
    if (kind == PresetPanel::Kind::rename)
    {
        initial = processor.currentPreset;
    }
    else if (kind == PresetPanel::Kind::save)
    {
        processor.presets.load();
        auto base = info.ampLoaded ? galdris::UserPresetStore::cleanName(info.ampDisplayName) : juce::String();
        if (base.isEmpty())
            base = strings::defaultPresetName;
        initial = base;
        // With "Lead" taken it tries "Lead 2", then "Lead 3", and stops at "Lead 99" whatever the
        // store holds.
        for (int n = 2; processor.presets.indexOf(initial) >= 0 && n <= lastSuggestionNumber; ++n)
            initial = base + " " + juce::String(n);
    }
    presetPanel.open(kind, processor.currentPreset, initial);
    presetPanel.toFront(false);
    repaintFace();
}

// Carries out the card's action. A failure returns early with its message, leaving the card open
// for another try; only the paths that break out of the switch close it and refresh the plates.
void Face::commitPresetPanel(PresetPanel::Kind kind, const juce::String& presetName, const juce::String& typedName)
{
    switch (kind)
    {
        case PresetPanel::Kind::save:
        {
            const auto name = galdris::UserPresetStore::cleanName(typedName);
            if (name.isEmpty())
                return presetPanel.showError(strings::giveAName);
            if (processor.saveUserPreset(name).isEmpty())
                return presetPanel.showError(strings::couldNotSave);
            break;
        }
        case PresetPanel::Kind::rename:
            switch (processor.renameUserPreset(presetName, typedName))
            {
                // Leaves only the inner switch; the break after that switch leads on to closing
                // the card.
                case 0: break;
                case 1: return presetPanel.showError(presetName.quoted() + strings::notInPresets);
                case 2:
                    return presetPanel.showError(strings::alreadyCalled
                                                 + galdris::UserPresetStore::cleanName(typedName).quoted());
                case 3: return presetPanel.showError(strings::giveAName);
                default: return presetPanel.showError(strings::couldNotRename);
            }
            break;
        case PresetPanel::Kind::remove:
            if (processor.deleteUserPreset(presetName) == galdris::GaldrisProcessor::PresetDeletion::notWritten)
            {
                // The file still holds the preset: say so, and list it again as the file has it.
                processor.presets.load();
                syncPresetBox();
                return presetPanel.showError(strings::couldNotDelete);
            }
            break; // deleted, or already gone: either way the card has nothing left to do
    }
    presetPanel.close();
    syncPlates();
}
} // namespace galdris_ui
