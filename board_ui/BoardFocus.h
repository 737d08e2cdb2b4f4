#pragma once

#include "board_ui/widgets/BoardTile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class BoardProcessor;

// The full-size layer that shows one pedal large over a dark veil: a large tile of an effect
// pedal, or the amp-capture pedal's own editor. A click on the veil or Escape goes back.
// Each opening builds a fresh child; hiding deletes it. Message thread only.
class BoardFocus : public juce::Component
{
public:
    explicit BoardFocus(BoardProcessor& boardProcessor);
    ~BoardFocus() override;

    std::function<void()> onBack;
    std::function<void(int)> onPinChanged; // the pedal kind whose pin changed

    // A new large tile of the kind, in place of whatever was shown.
    void showEngine(int kind);
    // A new amp-capture pedal editor, in place of whatever was shown.
    void showFace();

    BoardTile* getTile() const { return tile.get(); }
    juce::AudioProcessorEditor* getFace() const { return face.get(); }

    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    BoardProcessor& board;
    std::unique_ptr<BoardTile> tile;
    std::unique_ptr<juce::AudioProcessorEditor> face;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardFocus)
};
