#pragma once

#include "galdris_ui/look/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace galdris_ui
{
// The search field of the tray and the TONE3000 panel: a plain text editor in the face's sans
// role at 12.5 on a transparent box (its owner paints the box and the magnifier), ivory text,
// room on the left for the magnifier.
class SearchEditor : public juce::TextEditor
{
public:
    explicit SearchEditor(Accent accent);
};
} // namespace galdris_ui
