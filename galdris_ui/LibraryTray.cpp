/*
 * Shows, hides and paints an empty card tied to one of four slots. Opening stores the slot and
 * raises the card; closing gives up a child's keyboard focus, hides the card and then reports
 * through onClose.
 */
#include "galdris_ui/LibraryTray.h"

#include "galdris/GaldrisProcessor.h"

namespace galdris_ui
{
LibraryTray::LibraryTray(galdris::GaldrisProcessor& p, Accent a) : processor(p), accent(a) { setName("tray"); }

LibraryTray::~LibraryTray() = default;

void LibraryTray::openForSlot(int newSlot)
{
    // Out-of-range slots are clamped: 7 becomes 3 and -1 becomes 0.
    slot = juce::jlimit(0, 3, newSlot);
    setVisible(true);
    toFront(false);
}

void LibraryTray::close()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf(focused))
        focused->giveAwayKeyboardFocus();
    setVisible(false);
    if (onClose)
        onClose();
}

void LibraryTray::applyTestHooks() {}

void LibraryTray::paint(juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(juce::Colour(0xF0120F0C));
    g.fillRoundedRectangle(box, 12.0f);
    g.setColour(accent.colour(1).withAlpha(0.85f));
    g.drawRoundedRectangle(box, 12.0f, 1.0f);
}
} // namespace galdris_ui
