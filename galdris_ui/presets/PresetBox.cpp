/*
 * Redirects a combo box's popup request to a callback, doing nothing when none is set.
 */
#include "galdris_ui/presets/PresetBox.h"

namespace galdris_ui
{
PresetBox::PresetBox() : juce::ComboBox("preset:box") {}

void PresetBox::showPopup()
{
    if (onShowPopup)
        onShowPopup();
}
} // namespace galdris_ui
