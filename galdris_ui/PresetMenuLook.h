#pragma once

#include "galdris_ui/Accent.h"
#include "tovrel/PresetBarLookAndFeel.h"

namespace galdris_ui
{
// The face's preset bar and preset menu look.
class PresetMenuLook : public tovrel::materials::PresetBarLookAndFeel
{
public:
    // Colours from the face's accent, popup colours included.
    explicit PresetMenuLook(const Accent& accent);
};

// The box's number chip text: the selected id less 100, two digits at least, for ids 101 to
// 8999; "--" otherwise.
juce::String presetNumberText(int selectedId);
} // namespace galdris_ui
