#pragma once

#include "galdris_ui/look/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace galdris_ui
{
// The accent pill of the library tray and the TONE3000 panel; a long caption first loses its
// letter spacing, then its size, to fit.
class TrayButton : public juce::Button
{
public:
    explicit TrayButton(const juce::String& label);

    void setLabel(const juce::String& newLabel);
    const juce::String& getLabel() const { return label; }

    struct CaptionFit
    {
        float tracking;
        float height;
    };
    // The caption's tracking and font height at the button's current size.
    CaptionFit fitCaption() const;

    Accent accent = paletteAccent();
    bool active = false;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool pressed) override;

private:
    juce::String label;
};
} // namespace galdris_ui
