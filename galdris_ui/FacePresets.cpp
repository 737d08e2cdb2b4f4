// The face's preset bar operations. Until the preset menu and panel are built they keep the
// box at "- Manual -" and do nothing else.
#include "galdris_ui/Face.h"

namespace galdris_ui
{
void Face::syncPresetBox()
{
    const bool any = presetBox.getNumItems() > 0;
    for (auto* arrow : { &previousButton, &nextButton })
    {
        if (arrow->isEnabled() != any)
            arrow->setEnabled(any);
        arrow->setAlpha(any ? 1.0f : 0.35f);
    }
}

void Face::showPresetMenu() {}

void Face::presetMenuChosen(int) {}

void Face::stepPreset(int) {}

void Face::openPresetPanel(PresetPanel::Kind) {}

void Face::commitPresetPanel(PresetPanel::Kind, const juce::String&, const juce::String&) {}
} // namespace galdris_ui
