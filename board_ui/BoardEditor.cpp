#include "board_ui/BoardEditor.h"

#include "board/BoardProcessor.h"

BoardEditor::BoardEditor(BoardProcessor& boardProcessor)
    : juce::AudioProcessorEditor(boardProcessor), board(boardProcessor)
{
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio(static_cast<double>(kDefaultWidth) / kDefaultHeight);
    setSize(kDefaultWidth, kDefaultHeight);
}

void BoardEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF1B1A17));
    g.setColour(juce::Colour(0xFFE8E2D0));
    g.setFont(juce::Font(static_cast<float>(getHeight()) * 0.05f, juce::Font::bold));
    g.drawText(board.getName().toUpperCase(), getLocalBounds(), juce::Justification::centred);
}
