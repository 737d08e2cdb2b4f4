#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris_ui
{
// The preset bar's box: a click opens the face's preset menu, never the box's own list.
class PresetBox : public juce::ComboBox
{
public:
    PresetBox();

    std::function<void()> onShowPopup;

    void showPopup() override;
};
} // namespace galdris_ui
