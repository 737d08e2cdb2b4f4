#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BoardProcessor;

// The board's editor window: 1280 x 800 at a fixed 1.6 aspect, resizable between 880 x 550 and
// 2016 x 1260. It reads and writes the board only on the message thread.
class BoardEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 800;
    static constexpr int kMinWidth = 880;
    static constexpr int kMinHeight = 550;
    static constexpr int kMaxWidth = 2016;
    static constexpr int kMaxHeight = 1260;

    explicit BoardEditor(BoardProcessor& boardProcessor);

    void paint(juce::Graphics& g) override;

private:
    BoardProcessor& board;
};
