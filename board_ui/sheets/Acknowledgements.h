#pragma once

#include "board_ui/sheets/NoticeLines.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace board
{
// The open-source notices over the whole editor: a dark card titled ACKNOWLEDGEMENTS with a
// Done button and the compiled-in "ACKNOWLEDGEMENTS.txt" in a scrolling viewport. The text body
// is made on first show. Done, Escape and clicks on the sheet outside the viewport call onDone.
class Acknowledgements : public juce::Component
{
public:
    static constexpr const char* kResourceName = "ACKNOWLEDGEMENTS.txt";

    std::function<void()> onDone;

    Acknowledgements();
    ~Acknowledgements() override;

    // The card within a sheet of this size.
    static juce::Rectangle<int> cardBounds(int width, int height);
    static int headerHeight(juce::Rectangle<int> card) { return std::min(card.getHeight(), 44); }

    void visibilityChanged() override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    juce::Viewport& getViewport() { return viewport; }
    juce::TextButton& getDoneButton() { return done; }
    NoticeLines* getLines() { return lines.get(); } // null until first shown

private:
    void fire();

    juce::Viewport viewport;
    std::unique_ptr<NoticeLines> lines;
    juce::TextButton done;
    bool built = false;
};
} // namespace board
