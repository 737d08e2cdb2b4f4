/*
 * Puts a card of parameter knobs over the face. Attachments tie the knobs to the processor's
 * parameters, so a drag, a host change and the reset button all arrive as knob values, and each
 * change repaints the card because labels and values are painted here, not by the knobs.
 * Placement, painting and the outside-click test all read the same layout. syncEnabled reads the
 * mode and the auto parameter only when called, so the owner has to run it after either changes.
 */
#include "galdris_ui/presets/SecondMenu.h"

#include "board_ui/look/Fonts.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/look/EngravedText.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
constexpr juce::uint32 veil = 0xB0060504;
constexpr juce::uint32 cardFill = 0xFF181412;
constexpr juce::uint32 cardOutline = 0xFF927A4E;
constexpr juce::uint32 ruleInk = 0xFF5A4C32;
constexpr juce::uint32 labelInk = 0xFFECE4D0;
// Positions in the knob arrays, which follow knobIds; 0 to 5 are the nuance knobs.
constexpr size_t autoKnob = 6, levelKnob = 7, mixKnob = 8;

juce::String oneDecimal(double v) { return juce::String(v, 1); }

// One decimal with the trailing zeros and then a trailing point dropped: 8, 12.5, 30.
juce::String shortDecimal(double v)
{
    return oneDecimal(v).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

juce::String wholePercent(double v) { return juce::String(juce::roundToInt(v * 100.0)); }
} // namespace

// Writes to the parameters, not the knobs, so greyed-out knobs are reset as well. Ids the
// processor lacks are skipped.
void resetSecondParameters(juce::AudioProcessorValueTreeState& parameters)
{
    for (const char* id : SecondMenu::knobIds)
        if (auto* parameter = parameters.getParameter(id))
        {
            // The gesture pair lets a host record the jump as one edit; the default is already in
            // the 0 to 1 range that setValueNotifyingHost expects.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
}

SecondMenu::SecondMenu(galdris::GaldrisProcessor& p, juce::LookAndFeel& knobLook, Accent a)
    : processor(p), accent(a), resetButton(strings::reset), doneButton(strings::done)
{
    setName("second:menu");
    setWantsKeyboardFocus(true);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setName(juce::String("second:") + knobIds[i]);
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        // From 225 to 495 degrees clockwise from the top: a 270 degree sweep with straight up in
        // the middle and the gap at the bottom.
        knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        knob.setLookAndFeel(&knobLook);
        knob.onValueChange = [this] { repaint(); };
        addAndMakeVisible(knob);
        // SliderAttachment needs an existing parameter, so a missing id leaves a knob that moves
        // but drives nothing.
        if (processor.parameters.getParameter(knobIds[i]) != nullptr)
            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters,
                                                                                                    knobIds[i], knob);
    }
    resetButton.palette = accent.colours;
    doneButton.palette = accent.colours;
    resetButton.onClick = [this] { resetSecondParameters(processor.parameters); };
    doneButton.onClick = [this]
    {
        if (onDone)
            onDone();
    };
    addAndMakeVisible(resetButton);
    addAndMakeVisible(doneButton);
}

SecondMenu::~SecondMenu()
{
    // The look belongs to the face and may go first; no knob may still point at it.
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
}

// With mode 2 and auto off every knob is live; turning auto on greys the nuance knobs only. In
// mode 1 just level and mix stay live, in mode 0 just mix.
void SecondMenu::syncEnabled()
{
    const int mode = processor.secondMode();
    const auto* automatic = processor.parameters.getRawParameterValue("auto");
    const bool autoOn = automatic != nullptr && automatic->load(std::memory_order_relaxed) > 0.0f;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        bool enabled = mode == 2 && ! autoOn; // the six nuance knobs
        if (i == autoKnob)
            enabled = mode == 2;
        else if (i == levelKnob)
            enabled = mode != 0;
        else if (i == mixKnob)
            enabled = true;
        if (knobs[i].isEnabled() != enabled)
            knobs[i].setEnabled(enabled);
    }
    // Label and value colours depend on the enabled state and are painted by the menu itself.
    repaint();
}

juce::String SecondMenu::valueText(int knob) const
{
    if (knob < 0 || knob >= numKnobs)
        return {};
    const double v = knobs[static_cast<size_t>(knob)].getValue();
    switch (knob)
    {
        case 0: return shortDecimal(v) + strings::msBehind;
        // Below 0.05 one decimal would read 0.0, so words take over.
        case 1: return v < 0.05 ? juce::String(strings::lockedToYou) : oneDecimal(v) + strings::milliseconds;
        case 2: return v < 0.05 ? juce::String(strings::inTune) : oneDecimal(v) + strings::cents;
        case 3: return v < 0.05 ? juce::String(strings::even) : oneDecimal(v) + strings::decibelSuffix;
        case 4:
            if (std::abs(v) < 0.05)
                return strings::asYou;
            // A negative number brings its own minus sign, so only the plus is added: 3.2 gives
            // "+3.2".
            return (v > 0.0 ? "+" : "") + oneDecimal(v) + (v > 0.0 ? strings::dbHarder : strings::dbSofter);
        case 5:
            if (std::abs(v) < 0.005)
                return strings::asYou;
            // The word carries the direction, so the sign is dropped: -0.25 gives 25 with the
            // rounder ending.
            return juce::String(juce::roundToInt(std::abs(v) * 100.0)) + (v > 0.0 ? strings::brighter : strings::rounder);
        case 6: return wholePercent(v) + strings::percent;
        case 7:
        {
            // Rounded before the sign is chosen: 2.34 becomes 2.3 and gets a plus, while -0.04
            // becomes -0.0 and is set to 0.
            double w = std::round(10.0 * v) / 10.0;
            if (std::abs(w) < 0.05)
                w = 0.0; // no "-0.0"
            return (w > 0.05 ? "+" : "") + oneDecimal(w) + strings::decibelSuffix;
        }
        default: return wholePercent(v);
    }
}

void SecondMenu::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto c = layout.knobCentres[i];
        const float s = layout.knobSizes[i];
        knobs[i].setBounds(juce::roundToInt(c.x - s / 2.0f), juce::roundToInt(c.y - s / 2.0f), juce::roundToInt(s),
                           juce::roundToInt(s));
    }
    resetButton.setBounds(layout.reset.toNearestInt());
    doneButton.setBounds(layout.done.toNearestInt());
}

void SecondMenu::mouseDown(const juce::MouseEvent& event)
{
    // Knobs and buttons take their own presses; one on the veil around the card dismisses it.
    if (! layout.card.contains(event.position) && onDone)
        onDone();
}

void SecondMenu::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(veil));
    const auto card = layout.card;
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(144)));
    // Painted before the card, so only a rim of 2 at the sides and 7 at the bottom shows.
    g.fillRoundedRectangle(card.getX() - 2.0f, card.getY() + 3.0f, card.getWidth() + 4.0f, card.getHeight() + 4.0f, 16.0f);
    g.setColour(juce::Colour(cardFill));
    g.fillRoundedRectangle(card, 14.0f);
    g.setColour(juce::Colour(cardOutline));
    g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);

    drawEngravedText(g, strings::secondTitle, board::fonts::faceSerif(15.0f), juce::Colour(labelInk), layout.title.x,
                     layout.title.y, 3.0f);
    g.setColour(juce::Colour(ruleInk));
    for (const auto& rule : { layout.titleRule, layout.verticalRule, layout.rigRule })
        g.fillRect(rule);
    const auto heading = board::fonts::faceSans(8.0f, juce::Font::bold);
    drawEngravedText(g, strings::nuanceHeading, heading, accent.colour(0), layout.nuance.x, layout.nuance.y, 1.6f);
    drawEngravedText(g, strings::rigHeading, heading, accent.colour(0), layout.rig.x, layout.rig.y, 1.6f);

    const auto small = board::fonts::faceSans(8.5f);
    const auto dim = juce::Colour(colours::dimInk);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto c = layout.knobCentres[i];
        const float s = layout.knobSizes[i];
        const bool enabled = knobs[i].isEnabled();
        // For a knob of size 40 centred at y 100 the label's baseline is 132 and the value box
        // runs from 135 to 146.
        drawEngravedText(g, strings::secondKnobLabels[i], small, enabled ? juce::Colour(labelInk) : dim, c.x,
                         c.y + s / 2.0f + 12.0f, 1.6f);
        g.setColour(enabled ? accent.colour(0).withAlpha(static_cast<juce::uint8>(217))
                            : dim.withAlpha(static_cast<juce::uint8>(140)));
        g.setFont(small);
        g.drawText(valueText(static_cast<int>(i)), juce::Rectangle<float>(c.x - 50.0f, c.y + s / 2.0f + 15.0f, 100.0f, 11.0f),
                   juce::Justification::centred, true);
    }
}
} // namespace galdris_ui
