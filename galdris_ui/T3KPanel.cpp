/*
 * Holds the chosen view and the two text lines, repainting on changes; show clears both lines, so
 * a note belongs after it.
 */
#include "galdris_ui/T3KPanel.h"

namespace galdris_ui
{
T3KPanel::T3KPanel(galdris::GaldrisProcessor& p, Accent a) : processor(p), accent(a)
{
    setName("t3k");
    setOpaque(false);
}

T3KPanel::~T3KPanel() = default;

void T3KPanel::show(View newView)
{
    view = newView;
    note.clear();
    keptLine.clear();
    repaint();
}

void T3KPanel::showNote(const juce::String& text)
{
    note = text;
    repaint();
}

void T3KPanel::backfillPictures() { ++backfills; }
} // namespace galdris_ui
