/*
 * Shows the open-source notices as a scrolling text on a card over a darkened board. The text is
 * loaded and its line view built when the sheet first becomes visible; resized then places the
 * button and viewport and wraps the lines to the visible width. The Done button, a plain Escape
 * and a click on the sheet itself all end in fire, which only calls onDone, so hiding the sheet is
 * up to the owner.
 */
#include "board_ui/sheets/Acknowledgements.h"

#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"

namespace board
{
namespace colours = board::palette::notices;

Acknowledgements::Acknowledgements() : done(strings::noticesDone)
{
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    addAndMakeVisible(viewport);
    done.setColour(juce::TextButton::buttonColourId, juce::Colour(0x00000000));
    done.setColour(juce::TextButton::textColourOffId, juce::Colour(colours::doneText));
    done.setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    done.onClick = [this] { fire(); };
    addAndMakeVisible(done);
    setWantsKeyboardFocus(true);
}

// Detaches the line view first, so the viewport holds no pointer to it while the members are
// destroyed.
Acknowledgements::~Acknowledgements() { viewport.setViewedComponent(nullptr, false); }

juce::Rectangle<int> Acknowledgements::cardBounds(int width, int height)
{
    // An 800 x 600 sheet gets margins of 100 and 60, hence a 600 x 480 card. Margins never drop
    // below 24, so a sheet 40 wide would give -8; the clamp makes that an empty card.
    const int mx = std::max(24, width / 8), my = std::max(24, height / 10);
    return { mx, my, std::max(0, width - 2 * mx), std::max(0, height - 2 * my) };
}

void Acknowledgements::fire()
{
    // An unset callback is allowed; calling an empty std::function would throw.
    if (onDone)
        onDone();
}

void Acknowledgements::visibilityChanged()
{
    if (built || ! isVisible())
        return;
    // Set before loading, so a missing text leaves an empty body and is not looked up again at the
    // next showing.
    built = true;
    int size = 0;
    const char* data = resourceByFileName(kResourceName, size);
    const auto text = data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
    lines = std::make_unique<NoticeLines>(text);
    viewport.setViewedComponent(lines.get(), false); // the sheet owns the body
    // Any earlier layout ran without lines, so they have no width or height until this call.
    resized();
}

void Acknowledgements::resized()
{
    const auto card = cardBounds(getWidth(), getHeight());
    const int hh = headerHeight(card);
    const int buttonWidth = std::min(card.getWidth(), 80);
    // On a 600 wide card the button is 64 wide, 8 in from the right edge.
    done.setBounds(card.getX() + card.getWidth() - buttonWidth + 8, card.getY() + 8, std::max(0, buttonWidth - 16), std::max(0, hh - 16));
    viewport.setBounds(card.getX() + 18, card.getY() + hh, std::max(0, card.getWidth() - 36), std::max(0, card.getHeight() - hh - 16));
    if (lines != nullptr)
    {
        // Laying out can bring in the scroll bar, which narrows the visible width once more.
        lines->layout(viewport.getMaximumVisibleWidth());
        // Without the second pass the ends of long lines could lie under the scroll bar.
        if (lines->getWidth() != viewport.getMaximumVisibleWidth())
            lines->layout(viewport.getMaximumVisibleWidth());
    }
}

bool Acknowledgements::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Escape with Shift, Ctrl or Alt is left unhandled, so it passes on to the parent component.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        fire();
        return true;
    }
    return false;
}

void Acknowledgements::mouseUp(const juce::MouseEvent& event)
{
    // Only releases on the sheet itself: the viewport and the button handle their own.
    if (event.eventComponent == this)
        fire();
}

void Acknowledgements::paint(juce::Graphics& g)
{
    // The veil goes down first because it covers the whole sheet and would dim a card drawn before
    // it.
    g.fillAll(juce::Colour(colours::veil));
    const auto card = cardBounds(getWidth(), getHeight()).toFloat();
    g.setColour(juce::Colour(colours::card));
    g.fillRoundedRectangle(card, 14.0f);
    g.setColour(juce::Colour(colours::cardLine));
    g.drawRoundedRectangle(card, 14.0f, 1.0f);

    g.setColour(juce::Colour(colours::text));
    g.setFont(fonts::tracked(fonts::standard(fonts::Kind::sans, 12.0f), 2.0f));
    g.drawText(strings::noticesTitle,
               juce::Rectangle<float>(card.getX() + 18.0f, card.getY(), std::max(0.0f, card.getWidth() - 36.0f), 44.0f),
               juce::Justification::centredLeft, false);
}
} // namespace board
