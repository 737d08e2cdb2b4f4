/*
 * Replaces the combo box's own popup with the onShowPopup callback, if set.
 */
#include "galdris_ui/PresetBox.h"

namespace galdris_ui
{
PresetBox::PresetBox() : juce::ComboBox("preset:box") {}

void PresetBox::showPopup()
{
    if (onShowPopup)
        onShowPopup();
}
} // namespace galdris_ui
