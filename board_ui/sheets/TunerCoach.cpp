/*
 * Draws a tilted paper note whose card grows with its text, and reports a click on its button. The
 * constructor measures the body once; cardHeight builds on that, and the card, hit area, button
 * and painting all follow from cardHeight, so they stay in step. Geometry is written in design
 * units and multiplied by unit(), which depends on the component's width. The sticky flag decides
 * both the extra button row and whether clicks count.
 */
#include "board_ui/sheets/TunerCoach.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"

namespace board
{
namespace
{
namespace colours = palette::coach;

constexpr float kTitleToBody = 26.6f;
constexpr float kBottomMargin = 8.7f;
constexpr float kButtonRow = 18.3f;
constexpr float kBodyWidth = 130.0f;
constexpr float kTilt = -0.0279253f; // radians, -1.6 degrees
} // namespace

// At scale 1 pixels and design units coincide, so this height can be added to the unit constants
// directly.
TunerCoach::TunerCoach() : bodyHeight(layoutBody(1.0f).getHeight()) {}

// Font height, line spacing and wrap width take the same factor, which keeps the line breaks close
// to those measured at scale 1.
juce::TextLayout TunerCoach::layoutBody(float scale)
{
    juce::AttributedString text;
    text.append(strings::coachBody, fonts::georgia(7.2f * scale), juce::Colour(colours::ink));
    text.setLineSpacing(1.8f * scale);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setJustification(juce::Justification::left);
    juce::TextLayout layout;
    layout.createLayout(text, kBodyWidth * scale);
    return layout;
}

// A body 50 units high gives 50 + 26.6 + 8.7 = 85.3, or 103.6 with the button row.
float TunerCoach::cardHeight() const { return bodyHeight + kTitleToBody + kBottomMargin + (sticky ? kButtonRow : 0.0f); }

juce::Rectangle<float> TunerCoach::cardBounds() const
{
    const float k = unit();
    return { 8.0f * k, 11.0f * k, 153.0f * k, cardHeight() * k };
}

juce::Rectangle<float> TunerCoach::hitArea() const
{
    const float k = unit();
    // Two units wider than the card on each side.
    return { 6.0f * k, 9.0f * k, 157.0f * k, std::max(0.0f, cardHeight() + 4.0f) * k };
}

juce::Rectangle<float> TunerCoach::gotItBounds() const
{
    const float k = unit();
    // The right edge, 115.5 + 34 = 149.5, lines up with the body text's, 8 + 11.5 + 130. The
    // bottom edge stays kBottomMargin above the card's.
    return { 115.5f * k, (11.0f + cardHeight() - kBottomMargin - 11.6f) * k, 34.0f * k, 11.6f * k };
}

bool TunerCoach::hitTest(int x, int y) { return hitArea().contains(static_cast<float>(x), static_cast<float>(y)); }

void TunerCoach::mouseUp(const juce::MouseEvent& event)
{
    // gotItBounds returns a rectangle even for the hover hint, which draws no button, so sticky
    // has to be tested here.
    if (sticky && ! event.mouseWasDraggedSinceMouseDown() && gotItClickArea().contains(event.position) && onGotIt)
        onGotIt();
}

void TunerCoach::paint(juce::Graphics& g)
{
    const float k = unit();
    // Scaling comes first, so the rotation centre is given in pixels. It is the pointer's tip, (1,
    // 30) in design units, which therefore stays put while the card tilts around it.
    const auto toPixels = juce::AffineTransform::scale(k).followedBy(juce::AffineTransform::rotation(kTilt, k, 30.0f * k));

    // In design units from here; the shadow is blurred in pixels so its radius is the pixel one.
    const juce::Rectangle<float> card(8.0f, 11.0f, 153.0f, cardHeight());
    juce::Path paper;
    paper.addRoundedRectangle(card, 1.5f);
    // A copy, because the untransformed outline is still needed as the clip below.
    auto paperInPixels = paper;
    paperInPixels.applyTransform(toPixels);
    juce::DropShadow(juce::Colours::black.withAlpha(0.55f), juce::roundToInt(7.0f * k), { 0, juce::roundToInt(7.0f * k) })
        .drawForPath(g, paperInPixels);

    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(toPixels);
    {
        // The inner state ends the rounded clip before the pointer and pin are drawn, as both
        // reach outside the paper.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(paper);
        g.setGradientFill(juce::ColourGradient(juce::Colour(colours::paperTop), 0.0f, card.getY(), juce::Colour(colours::paperBottom), 0.0f,
                                               card.getBottom(), false));
        g.fillRect(card);
        const juce::Point<float> light(card.getX() + 0.2f * card.getWidth(), card.getY() + 0.1f * card.getHeight());
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.55f), light, juce::Colours::white.withAlpha(0.0f),
                                               light.translated(110.0f, 0.0f), true));
        g.fillRect(card);
        const juce::Colour shade(static_cast<juce::uint8>(150), static_cast<juce::uint8>(105), static_cast<juce::uint8>(40));
        const juce::Point<float> dark(card.getX() + 0.9f * card.getWidth(), card.getBottom());
        g.setGradientFill(juce::ColourGradient(shade.withAlpha(0.28f), dark, shade.withAlpha(0.0f), dark.translated(100.0f, 0.0f), true));
        g.fillRect(card);
    }

    juce::Path pointer;
    // The base lies 0.7 units inside the card's left edge, so no gap shows between them.
    pointer.addTriangle(card.getX() + 0.7f, 25.2f, 1.0f, 30.0f, card.getX() + 0.7f, 34.8f);
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillPath(pointer, juce::AffineTransform::translation(-1.0f, 1.0f));
    g.setColour(juce::Colour(colours::pointer));
    g.fillPath(pointer);

    constexpr float pin = 7.7f;
    const juce::Rectangle<float> head(card.getCentreX() - pin / 2, card.getY() - 4.3f, pin, pin);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(head.translated(0.0f, 1.4f));
    const juce::Point<float> glint(head.getX() + 0.35f * pin, head.getY() + 0.3f * pin);
    juce::ColourGradient brass(juce::Colour(colours::pinLight), glint, juce::Colour(colours::pinDark), glint.translated(6.0f, 0.0f), true);
    brass.addColour(0.5, juce::Colour(colours::pinMiddle));
    g.setGradientFill(brass);
    g.fillEllipse(head);

    // Text is laid out at pixel size and drawn without the scale, so glyphs are hinted at their real height.
    g.setColour(juce::Colour(colours::ink));
    {
        juce::Graphics::ScopedSaveState text(g);
        // This cancels the scale but keeps the tilt, so every rectangle and font size below has to
        // be multiplied by k.
        g.addTransform(juce::AffineTransform::scale(1.0f / k));
        g.setFont(fonts::georgia(10.0f * k, juce::Font::italic));
        g.drawText(strings::coachTitle, juce::Rectangle<float>(card.getX() + 11.5f, card.getY() + 10.6f, card.getWidth() - 23.0f, 13.0f) * k,
                   juce::Justification::centredLeft, false);
        const auto body = layoutBody(k);
        body.draw(g, juce::Rectangle<float>(card.getX() + 11.5f, card.getY() + kTitleToBody, kBodyWidth, body.getHeight() / k) * k);

        if (sticky)
        {
            // The same numbers as gotItBounds; change both together or the click area leaves the
            // drawn button.
            const auto button = juce::Rectangle<float>(115.5f, 11.0f + cardHeight() - kBottomMargin - 11.6f, 34.0f, 11.6f) * k;
            g.setColour(juce::Colour(colours::buttonLine));
            g.drawRoundedRectangle(button, button.getHeight() / 2, 0.6f * k);
            g.setColour(juce::Colour(colours::buttonText));
            g.setFont(fonts::tracked(fonts::standard(fonts::Kind::mono, 5.0f * k), 0.9f * k));
            g.drawText(strings::gotIt, button, juce::Justification::centred, false);
        }
    }
}
} // namespace board
