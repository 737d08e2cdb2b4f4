#pragma once

#include "galdris_ui/look/Accent.h"
#include "t3k/records/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace galdris_ui
{
class TonePage;

// One model of the tone page's list: its name and a tag saying whether it plays, loads, waits
// for a click or is in the library. A click that did not drag, or the accessibility press,
// previews the model when the tone fits the slot.
class ModelRow : public juce::Component
{
public:
    ModelRow(TonePage& page, Accent accent);

    void setModel(const ::t3k::ui::Model& newModel);
    const ::t3k::ui::Model& model() const { return shown; }

    // The tag the row shows now, empty when the tone does not fit the slot.
    juce::String statusTag() const;
    bool isPlaying() const;

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void press();

    TonePage& owner;
    Accent accent;
    ::t3k::ui::Model shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModelRow)
};
} // namespace galdris_ui
