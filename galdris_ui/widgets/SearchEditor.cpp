/*
 * Sets up a text editor's font, colours and indents once, at construction; the accent is only read
 * there, so changing the accent later means setting the selection and caret colours again.
 */
#include "galdris_ui/widgets/SearchEditor.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/tray/TrayColours.h"

namespace galdris_ui
{
SearchEditor::SearchEditor(Accent accent)
{
    setFont(board::fonts::faceSans(12.5f));
    const auto clear = juce::Colour(0x00000000);
    setColour(juce::TextEditor::backgroundColourId, clear);
    setColour(juce::TextEditor::outlineColourId, clear);
    setColour(juce::TextEditor::focusedOutlineColourId, clear);
    setColour(juce::TextEditor::textColourId, juce::Colour(trayColours::ivory));
    setColour(juce::TextEditor::highlightColourId, accent.colour(1).withAlpha(static_cast<juce::uint8>(115)));
    setColour(juce::CaretComponent::caretColourId, accent.colour(0));
    // Left indent first, then top.
    setIndents(22, 5);
}
} // namespace galdris_ui
