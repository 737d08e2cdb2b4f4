/*
 * Turns the mouse's height on a track into a parameter value and draws the fader from that value.
 * Presses, drags and releases form one host gesture through the attachment, and the dragging flag
 * tells later handlers and the destructor whether there is one to close. Changes from the host
 * come back through the attachment's callback, which stores the value and repaints.
 */
#include "board_ui/widgets/MasterFader.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"

#include <cmath>

namespace
{
namespace palette = board::palette::fader;
using board::fonts::Kind;
constexpr float kCaptionKerning = 0.18f;
constexpr float kMuteMargin = 0.05f; // dB above the range's start that still reads as muted
} // namespace

MasterFader::MasterFader(juce::RangedAudioParameter& masterParameter)
    : parameter(masterParameter), attachment(masterParameter, [this](float newValue) {
          value = newValue;
          repaint();
      })
{
    setName("master");
    // The attachment does not call back on construction; without this the fader would show 0 dB
    // until the parameter first changed.
    attachment.sendInitialUpdate();
}

MasterFader::~MasterFader()
{
    // The attachment does not close a host gesture when it is destroyed.
    if (dragging)
        attachment.endGesture();
}

juce::String MasterFader::readout(float level, float rangeStart)
{
    // The negated comparison makes NaN read as muted too. With a start of -60, a level of -59.96
    // is muted while -59.9 reads "-60 dB".
    if (! (level > rangeStart + kMuteMargin))
        return board::strings::faderMute;
    auto whole = std::round(static_cast<double>(level)); // halves away from zero
    // Rounding -0.4 gives a negative zero, which would print its minus sign; after this it prints
    // as "+0 dB".
    if (std::abs(whole) < 0.5)
        whole = 0.0; // never "-0 dB"
    return juce::String::formatted("%+.0f dB", whole);
}

void MasterFader::setFromY(const juce::MouseEvent& e)
{
    // A component without height has no track, and the division below would be by zero.
    const float length = kTrackLength * unit();
    if (length <= 0.0f)
        return;
    // A drag may leave the track, so y is held to its ends. The top is the range's end: a quarter
    // of the way down gives 0.75 before conversion.
    const float y = juce::jlimit(0.0f, length, e.position.y);
    const float level = parameter.getNormalisableRange().convertFrom0to1(1.0f - y / length);
    attachment.setValueAsPartOfGesture(level);
    value = level;
    repaint();
}

void MasterFader::mouseDown(const juce::MouseEvent& e)
{
    // The limit lies 10 units below the track's end, so a press in that strip still counts and
    // sets the lowest value.
    if (e.position.y > kPressLimit * unit())
        return;
    attachment.beginGesture();
    dragging = true;
    setFromY(e);
}

void MasterFader::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging)
        setFromY(e);
}

void MasterFader::mouseUp(const juce::MouseEvent&)
{
    // A press below the limit opened no gesture, so its release must not close one.
    if (! dragging)
        return;
    attachment.endGesture();
    dragging = false;
}

void MasterFader::mouseDoubleClick(const juce::MouseEvent&)
{
    // The second press of the double click opened a drag gesture; close it so the reset
    // stands as its own gesture instead of nesting inside that one.
    if (dragging)
    {
        attachment.endGesture();
        dragging = false;
    }
    // The value is in dB, not normalised. There is no press limit here, so a double click on the
    // caption or readout resets as well.
    attachment.setValueAsCompleteGesture(0.0f);
    value = 0.0f;
    repaint();
}

void MasterFader::paint(juce::Graphics& g)
{
    const float u = unit(), length = kTrackLength * u, width = static_cast<float>(getWidth()), cx = width / 2.0f;
    const auto& range = parameter.getNormalisableRange();
    // Uses the same range mapping as setFromY, so the cap lands where the mouse put it even if the
    // range is skewed.
    const float p = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(juce::jlimit(range.start, range.end, value)));
    // Where 0 dB falls on the track; a range without 0 puts the tick at its nearest end.
    const float p0 = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(juce::jlimit(range.start, range.end, 0.0f)));
    const float sx = cx - 6.5f * u;

    g.setColour(juce::Colour(palette::slotShadow));
    g.fillRoundedRectangle(sx, 2.0f * u, 13.0f * u, length, 6.5f * u);
    g.setGradientFill(juce::ColourGradient(juce::Colour(palette::slotTop), 0.0f, 0.0f, juce::Colour(palette::slotBottom), 0.0f, length, false));
    g.fillRoundedRectangle(sx, 0.0f, 13.0f * u, length, 6.5f * u);
    g.setColour(juce::Colour(palette::slotEdge));
    g.drawRoundedRectangle(sx, 0.0f, 13.0f * u, length, 6.5f * u, std::max(u, 1.0f));

    const float tick = std::max(3.0f * u, 1.5f);
    g.setColour(juce::Colour(palette::zeroTick));
    g.fillRect(sx - 18.0f * u, length * (1.0f - p0) - tick / 2.0f, 11.0f * u, tick);

    // Inverted because y grows downwards: p = 0.25 centres the cap at 418.5 of the 558 units.
    const float capY = length * (1.0f - p);
    const juce::Rectangle<float> cap(cx - 25.0f * u, capY - 14.5f * u, 50.0f * u, 29.0f * u);
    g.setColour(juce::Colour(palette::capShadow));
    g.fillRoundedRectangle(cap.translated(0.0f, 2.0f * u), 8.0f * u);
    juce::ColourGradient body(juce::Colour(palette::capLight), cx - 7.5f * u, cap.getY(), juce::Colour(palette::capDark), cx, cap.getBottom(), true);
    body.addColour(0.6, juce::Colour(palette::capMiddle));
    g.setGradientFill(body);
    g.fillRoundedRectangle(cap, 8.0f * u);
    g.setColour(juce::Colour(palette::capEdge));
    g.drawRoundedRectangle(cap, 8.0f * u, std::max(u, 1.0f));
    const float grip = std::max(3.0f * u, 1.0f);
    g.setColour(juce::Colour(palette::grip));
    g.fillRect(cx - 19.0f * u, capY - grip / 2.0f, 38.0f * u, grip);

    g.setColour(juce::Colour(palette::caption));
    g.setFont(board::fonts::standard(Kind::sans, 13.0f * u, juce::Font::bold).withExtraKerningFactor(kCaptionKerning));
    g.drawText(board::strings::faderCaption, juce::Rectangle<float>(0.0f, 572.0f * u, width, 18.0f * u), juce::Justification::centred, false);

    g.setColour(juce::Colour(palette::readout));
    g.setFont(board::fonts::standard(Kind::sans, 15.0f * u));
    g.drawText(readout(value, range.start), juce::Rectangle<float>(0.0f, 590.0f * u, width, 22.0f * u), juce::Justification::centred, false);
}
