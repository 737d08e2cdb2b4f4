/*
 * Draws a small round button with a plug icon and passes hover and click on to callbacks, which
 * may be left empty. Drawing and hit testing share one unit taken from the width, so they stay
 * aligned at any size.
 */
#include "board_ui/widgets/InJack.h"

#include "board_ui/look/Palette.h"

namespace board
{
namespace
{
namespace colours = palette::jack;

bool insideCircle(float x, float y, float centreX, float centreY, float radius)
{
    return juce::square(x - centreX) + juce::square(y - centreY) <= juce::square(radius);
}
} // namespace

InJack::InJack() : plug(juce::Drawable::parseSVGPath("M9 2v8a3 3 0 0 0 6 0V2M12 13v9"))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

bool InJack::hitTest(int x, int y)
{
    // At 77 pixels wide j is 1. The second circle is centred on the drawn button but has a radius
    // of 11.5 against its 8.5, which leaves a margin for the mouse.
    const float j = unit(), px = static_cast<float>(x), py = static_cast<float>(y);
    return insideCircle(px, py, 38.5f * j, 38.5f * j, 19.0f * j) || insideCircle(px, py, 50.5f * j, 48.5f * j, 11.5f * j);
}

void InJack::mouseEnter(const juce::MouseEvent&)
{
    if (onHover)
        onHover(true);
}

void InJack::mouseExit(const juce::MouseEvent&)
{
    if (onHover)
        onHover(false);
}

void InJack::mouseUp(const juce::MouseEvent& event)
{
    // A release after a drag does not count as a click.
    if (! event.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void InJack::paint(juce::Graphics& g)
{
    const float j = unit(), d = 17.0f * j;
    const juce::Rectangle<float> button(50.5f * j - d / 2, 48.5f * j - d / 2, d, d);

    g.setColour(juce::Colour(colours::shadow).withAlpha(0.6f));
    g.fillEllipse(button.translated(0.0f, j).expanded(0.6f * j));

    juce::ColourGradient body(juce::Colour(colours::light), button.getX() + 0.35f * d, button.getY() + 0.3f * d, juce::Colour(colours::dark),
                              button.getX() + 0.35f * d + 0.75f * d, button.getY() + 0.3f * d, true);
    body.addColour(0.45, juce::Colour(colours::middle));
    g.setGradientFill(body);
    g.fillEllipse(button);

    g.setColour(juce::Colour(colours::rim));
    g.drawEllipse(button, std::max(j, 0.8f));

    // The plug's 24-unit grid scaled to 17/28 of the button and centred on it.
    const float grid = d * 17.0f / 28.0f / 24.0f;
    // The icon's centre (12, 12) goes to the origin first, so scaling keeps it centred before the
    // move onto the button.
    const auto toButton = juce::AffineTransform::translation(-12.0f, -12.0f).scaled(grid).translated(button.getCentre());
    g.setColour(juce::Colour(colours::icon));
    // The transform is applied to the path before it is stroked, so the line width must be scaled
    // by grid separately.
    g.strokePath(plug, juce::PathStrokeType(2.2f * grid, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toButton);
}
} // namespace board
