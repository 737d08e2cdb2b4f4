#pragma once

#include "galdris_ui/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// The panel that slides over the face from a slot plate and lists the library for that slot.
// Until its list is built it is an empty card: it opens, closes and reports as the face expects.
class LibraryTray : public juce::Component
{
public:
    LibraryTray(galdris::GaldrisProcessor& processor, Accent accent);
    ~LibraryTray() override;

    std::function<void()> onChange; // what a slot plays or the library's flags changed
    std::function<void()> onClose;  // the tray hid itself

    // Shows the tray for the slot, in front, without taking the keyboard focus.
    void openForSlot(int slot);
    // Hides the tray and calls onClose.
    void close();
    // Applies the tray's test variables; none yet.
    void applyTestHooks();

    int currentSlot() const { return slot; }

    void paint(juce::Graphics& g) override;

private:
    galdris::GaldrisProcessor& processor;
    Accent accent;
    int slot = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryTray)
};
} // namespace galdris_ui
