/*
 * Paints a translucent veil over its bounds and reports a mouse press through onDone. It does not
 * hide itself, so taking it down is left to that callback.
 */
#include "galdris_ui/SecondMenu.h"

#include "galdris/GaldrisProcessor.h"

namespace galdris_ui
{
SecondMenu::SecondMenu(galdris::GaldrisProcessor& p, juce::LookAndFeel& look, Accent a)
    : processor(p), knobLook(look), accent(a)
{
    setName("second:menu");
    setWantsKeyboardFocus(true);
}

SecondMenu::~SecondMenu() = default;

void SecondMenu::syncEnabled() { repaint(); }

void SecondMenu::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xB0060504)); }

void SecondMenu::mouseDown(const juce::MouseEvent&)
{
    if (onDone)
        onDone();
}
} // namespace galdris_ui
