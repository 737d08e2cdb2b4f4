/*
 * Sets out knobs, switches, buttons and chips in fixed states on one 520 by 360 panel, so that a
 * single snapshot shows them side by side. The constructor sets the states and then the size,
 * which makes resized place the children at fixed positions. paint draws what is not a component:
 * engraved captions, the maker's badge and the logos. The processor serves for its gate parameter,
 * on which both chips are built.
 */
#include "tools/faceshot/LooksSheet.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/look/Logo.h"
#include "galdris_ui/look/MakerBadge.h"

namespace faceshot
{
namespace
{
// The pointer is dereferenced unchecked, so the processor must have a parameter with this exact
// ID.
juce::RangedAudioParameter& gateOf(galdris::GaldrisProcessor& processor) { return *processor.parameters.getParameter("gate"); }
} // namespace

LooksSheet::LooksSheet(galdris::GaldrisProcessor& processor) : chip(gateOf(processor)), chipInactive(gateOf(processor))
{
    const double values[] = { 0.7, 0.5, 0.3, 0.5 };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange(0.0, 1.0);
        knob.setValue(values[i], juce::dontSendNotification);
        knob.setLookAndFeel(&brass);
        addAndMakeVisible(knob);
    }
    knobs[1].getProperties().set("hands", true);
    knobs[2].setEnabled(false);

    knobInDisabledParent.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knobInDisabledParent.setLookAndFeel(&brass);
    // No range is set here, unlike the knobs above: 5 is the middle of Slider's default 0 to 10.
    knobInDisabledParent.setValue(5.0, juce::dontSendNotification);
    disabledParent.addAndMakeVisible(knobInDisabledParent);
    // The knob itself stays enabled; JUCE reports a component as disabled when its parent is, and
    // this shows that case.
    disabledParent.setEnabled(false);
    addAndMakeVisible(disabledParent);

    for (size_t i = 0; i < footSwitches.size(); ++i)
    {
        // Odd indices are on and the upper half is disabled, so index 3 is on and disabled.
        footSwitches[i].setToggleState(i % 2 == 1, juce::dontSendNotification);
        footSwitches[i].setEnabled(i < 2);
        addAndMakeVisible(footSwitches[i]);
    }
    powerDots[1].setToggleState(true, juce::dontSendNotification);
    for (auto& dot : powerDots)
        addAndMakeVisible(dot);

    trayLit.active = true;
    trayDisabled.active = true;
    trayDisabled.setEnabled(false);
    for (auto* button : std::initializer_list<juce::Component*> { &pill, &trayLit, &trayUnlit, &trayDisabled, &trayLong })
        addAndMakeVisible(*button);

    chipInactive.active = false;
    addAndMakeVisible(chip);
    addAndMakeVisible(chipInactive);

    setSize(520, 360);
    // The editor opens after setSize, when resized has already given the knob its bounds.
    knobs[3].showValueEditor();
}

LooksSheet::~LooksSheet()
{
    // The knobs use brass without owning it, so they let go before the members are destroyed.
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
    knobInDisabledParent.setLookAndFeel(nullptr);
}

void LooksSheet::resized()
{
    // Left edges at 20, 100, 180 and 260; the last knob ends at 324, clear of the disabled parent
    // at 340.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(20 + static_cast<int>(i) * 80, 20, 64, 64);
    disabledParent.setBounds(340, 20, 64, 64);
    // Relative to disabledParent, which it fills.
    knobInDisabledParent.setBounds(0, 0, 64, 64);
    for (size_t i = 0; i < footSwitches.size(); ++i)
        footSwitches[i].setBounds(20 + static_cast<int>(i) * 110, 110, 100, 60);
    powerDots[0].setBounds(460, 120, 14, 14);
    powerDots[1].setBounds(484, 120, 14, 14);
    pill.setBounds(20, 190, 130, 22);
    trayLit.setBounds(160, 190, 70, 22);
    trayUnlit.setBounds(240, 190, 70, 22);
    trayDisabled.setBounds(320, 190, 90, 22);
    trayLong.setBounds(420, 190, 90, 22);
    chip.setBounds(20, 230, 150, 22);
    chipInactive.setBounds(190, 230, 150, 22);
}

void LooksSheet::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF2B2723));
    using galdris_ui::drawEngravedText;
    drawEngravedText(g, "GATE", board::fonts::faceSans(9.0f, juce::Font::bold), juce::Colour(0xFFECE4D3), 95.0f, 226.0f, 1.8f);
    drawEngravedText(g, "QUORVANE", board::fonts::faceSerif(24.0f), juce::Colour(0xFFF0D596), 110.0f, 300.0f, 3.0f);
    drawEngravedText(g, "ENGRAVED", board::fonts::faceSerif(24.0f), juce::Colour(0xFF3A332B), 300.0f, 300.0f, 3.0f);
    drawEngravedText(g, board::glyphs::presetsBarLabel(), board::fonts::faceSans(10.0f, juce::Font::bold),
                     juce::Colour(0xFFECE4D3), 450.0f, 240.0f, 1.6f);
    galdris_ui::drawMakerBadge(g, { 20.0f, 320.0f, 17.0f, 17.0f });

    g.setColour(juce::Colour(0xFF101010));
    g.fillRect(60, 315, 440, 40);
    // The narrow logo goes at 70 and the wide one at 180, both on the dark strip; one that cannot
    // be made is skipped.
    for (const bool wide : { false, true })
        if (auto logo = galdris_ui::makeLogo(wide))
            logo->drawAt(g, wide ? 180.0f : 70.0f, 319.0f, 1.0f);
}
} // namespace faceshot
