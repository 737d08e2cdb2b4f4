/*
 * Draws a warning card and turns mouse positions on it into two callbacks. hoverAt is the one hit
 * rule behind hitTest, the hover highlight and the click, so the area that lights up is the area
 * that reacts. The geometry is worked out on demand from the component's size and the scale, so a
 * resize needs no layout step.
 */
#include "board_ui/sheets/MicNotice.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"

namespace board
{
namespace
{
namespace colours = board::palette::mic;

juce::Font noticeFont(float height, bool bold) { return fonts::georgia(height, bold ? juce::Font::bold : juce::Font::plain); }
} // namespace

// The word " and " in the joined names is what tells two pedals from one: "Dorne and Galdris"
// takes the two-pedal ending, "Dorne" the other.
juce::String MicNotice::messageFor(const juce::String& names)
{
    return names + (names.contains(" and ") ? strings::micTwoPedals : strings::micOnePedal);
}

void MicNotice::setPedals(const juce::String& names)
{
    message = messageFor(names);
    repaint();
}

juce::Rectangle<float> MicNotice::buttonBounds() const
{
    const float k = scale;
    // The bottom edge sits 46 - 32 = 14 units above the card's. At scale 1 and a width of 400 the
    // left edge is (400 - 230) / 2 = 85.
    return { (static_cast<float>(getWidth()) - 230.0f * k) / 2.0f, static_cast<float>(getHeight()) - 46.0f * k, 230.0f * k, 32.0f * k };
}

juce::Rectangle<float> MicNotice::closeBounds() const
{
    const float k = scale;
    return { static_cast<float>(getWidth()) - 34.0f * k, 8.0f * k, 26.0f * k, 26.0f * k };
}

int MicNotice::hoverAt(juce::Point<float> point) const
{
    if (buttonBounds().contains(point))
        return 1;
    if (closeBounds().contains(point))
        return 2;
    return 0;
}

bool MicNotice::hitTest(int x, int y) { return hoverAt(juce::Point<int>(x, y).toFloat()) != 0; }

void MicNotice::mouseMove(const juce::MouseEvent& event)
{
    const int now = hoverAt(event.position);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

// Because hitTest accepts just the two controls, moving from one onto bare card already counts as
// leaving the component, and this clears the highlight.
void MicNotice::mouseExit(const juce::MouseEvent&)
{
    if (hover != 0)
    {
        hover = 0;
        repaint();
    }
}

// The release point decides: a press on the button that ends elsewhere gives 0 and calls nothing.
void MicNotice::mouseUp(const juce::MouseEvent& event)
{
    const int at = hoverAt(event.position);
    if (at == 1)
    {
        if (onUseAnyway)
            onUseAnyway();
    }
    else if (at == 2 && onDismiss)
        onDismiss();
}

// y and h are design units and are scaled here, while font and tracking must arrive already
// scaled.
void MicNotice::drawLine(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::uint32 colour, float tracking,
                         float y, float h) const
{
    const float k = scale;
    g.setColour(juce::Colour(colour));
    g.setFont(fonts::tracked(font, tracking));
    g.drawText(text, juce::Rectangle<float>(22.0f * k, y * k, static_cast<float>(getWidth()) - 44.0f * k, h * k),
               juce::Justification::centred, false);
}

void MicNotice::paint(juce::Graphics& g)
{
    const float k = scale;
    const float width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    // The border is stroked centred on this outline, so at scale 1 the one-pixel inset keeps its
    // outer half inside the component.
    const juce::Rectangle<float> card(1.0f, 1.0f, width - 2.0f, height - 2.0f);
    g.setColour(juce::Colour(colours::card));
    g.fillRoundedRectangle(card, 10.0f * k);
    g.setColour(juce::Colour(colours::border));
    g.drawRoundedRectangle(card, 10.0f * k, 2.0f * k);

    drawLine(g, strings::micWarning, noticeFont(13.0f * k, true), colours::warning, 3.5f * k, 14.0f, 18.0f);
    drawLine(g, strings::micOff, noticeFont(16.0f * k, false), colours::title, 3.0f * k, 34.0f, 22.0f);

    juce::AttributedString text;
    text.setJustification(juce::Justification::centredTop);
    text.append(message, noticeFont(14.0f * k, false), juce::Colour(colours::message));
    juce::TextLayout layout;
    layout.createLayout(text, width - 44.0f * k);
    layout.draw(g, { 22.0f * k, 62.0f * k, width - 44.0f * k, layout.getHeight() });

    const auto button = buttonBounds();
    const bool buttonHover = hover == 1;
    if (buttonHover)
    {
        g.setColour(juce::Colour(colours::buttonLine).withAlpha(0.14f));
        g.fillRoundedRectangle(button, 16.0f * k);
    }
    g.setColour(juce::Colour(colours::buttonLine).withAlpha(buttonHover ? 1.0f : 0.9f));
    g.drawRoundedRectangle(button, 16.0f * k, k);
    g.setColour(juce::Colour(colours::buttonText));
    g.setFont(fonts::tracked(noticeFont(13.0f * k, false), 2.5f * k));
    g.drawText(strings::useMicAnyway, button, juce::Justification::centred, false);

    // The cross is drawn 26 - 14 = 12 units wide inside the 26-unit click box, leaving a margin
    // that still takes clicks.
    const auto cross = closeBounds().reduced(7.0f * k);
    juce::Path lines;
    lines.startNewSubPath(cross.getTopLeft());
    lines.lineTo(cross.getBottomRight());
    lines.startNewSubPath(cross.getTopRight());
    lines.lineTo(cross.getBottomLeft());
    g.setColour(juce::Colour(hover == 2 ? colours::crossHover : colours::cross));
    g.strokePath(lines, juce::PathStrokeType(2.2f * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace board
