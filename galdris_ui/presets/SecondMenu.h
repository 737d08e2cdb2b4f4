#pragma once

#include "galdris_ui/look/Accent.h"
#include "galdris_ui/widgets/PillButton.h"
#include "galdris_ui/widgets/TypeableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// The SECOND GUITARIST card over the whole face: nine knobs for the simulated second player
// and the second rig, each with a plain readout, enabled only where it acts in the current
// second-amp mode. It covers the face's 380 x 752 design area and is scaled with it.
class SecondMenu : public juce::Component
{
public:
    // Positions in the face's design units.
    struct Layout
    {
        juce::Rectangle<float> card { 26.0f, 125.0f, 328.0f, 559.0f };
        juce::Point<float> title { 190.0f, 160.0f }; // centre x, baseline
        juce::Rectangle<float> titleRule { 70.0f, 173.0f, 240.0f, 1.0f };
        juce::Point<float> nuance { 190.0f, 196.0f };
        juce::Rectangle<float> verticalRule { 246.0f, 216.0f, 1.0f, 250.0f };
        juce::Rectangle<float> rigRule { 70.0f, 492.0f, 240.0f, 1.0f };
        juce::Point<float> rig { 190.0f, 512.0f };
        // Knob centres and sizes in knob order: time, feel, tune, attack, hand, pickup, auto, levelb, mix.
        std::array<juce::Point<float>, 9> knobCentres { juce::Point<float> { 92.0f, 240.0f },
                                                        { 194.0f, 240.0f },
                                                        { 92.0f, 328.0f },
                                                        { 194.0f, 328.0f },
                                                        { 92.0f, 416.0f },
                                                        { 194.0f, 416.0f },
                                                        { 298.0f, 328.0f },
                                                        { 125.0f, 552.0f },
                                                        { 255.0f, 552.0f } };
        std::array<float, 9> knobSizes { 58.0f, 58.0f, 58.0f, 58.0f, 58.0f, 58.0f, 58.0f, 48.0f, 48.0f };
        juce::Rectangle<float> reset { 40.0f, 642.0f, 84.0f, 22.0f };
        juce::Rectangle<float> done { 256.0f, 642.0f, 84.0f, 22.0f };
    };

    static constexpr int numKnobs = 9;
    // The parameter each knob is bound to, in knob order.
    static constexpr std::array<const char*, numKnobs> knobIds { "time", "feel",  "tune",   "attack", "hand",
                                                                 "pickup", "auto", "levelb", "mix" };

    SecondMenu(galdris::GaldrisProcessor& processor, juce::LookAndFeel& knobLook, Accent accent);
    ~SecondMenu() override;

    std::function<void()> onDone;
    const Layout layout;

    // Enables the knobs from the processor's second-amp mode and the AUTO amount, and repaints.
    void syncEnabled();
    // The plain-language readout under a knob ("8 ms behind", "in tune"); empty outside 0 to 8.
    juce::String valueText(int knob) const;

    TypeableSlider& getKnob(int index) { return knobs[static_cast<size_t>(index)]; }
    PillButton& getResetButton() { return resetButton; }
    PillButton& getDoneButton() { return doneButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    galdris::GaldrisProcessor& processor;
    Accent accent;
    std::array<TypeableSlider, numKnobs> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> attachments;
    PillButton resetButton;
    PillButton doneButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SecondMenu)
};

// Sets each of the card's nine parameters that exists back to its default, one gesture each.
void resetSecondParameters(juce::AudioProcessorValueTreeState& parameters);
} // namespace galdris_ui
