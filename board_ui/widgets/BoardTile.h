#pragma once

#include "board_ui/widgets/BrassKnob.h"
#include "board_ui/widgets/FootSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class BoardProcessor;

// One effect pedal standing on the board: picture, lettering, LED, three knobs and the
// footswitch bound to its parameters, nameplate and pin. Drawn in a 360 x 640 design space.
// Dragging reports to the owner, which reorders the chain; the tile itself does not move.
// Message thread only; a 66 ms poll brings host changes of "_on" to the LED.
class BoardTile : public juce::Component, private juce::Timer
{
public:
    static constexpr float kDesignWidth = 360.0f;
    static constexpr float kDesignHeight = 640.0f;
    static constexpr int kPollMs = 66;
    static constexpr int kDragThreshold = 6; // pixels from the press
    static constexpr float kDragAlpha = 0.45f;

    BoardTile(BoardProcessor& boardProcessor, int kind);
    ~BoardTile() override;

    // Points are in the parent's coordinates.
    std::function<void(BoardTile&)> onOpen;
    std::function<void(BoardTile&)> onPinChanged;
    std::function<void(BoardTile&, juce::Point<int>)> onDragMove;
    std::function<void(BoardTile&, juce::Point<int>)> onDrop;

    int getEngineIndex() const { return engineIndex; }
    bool isPinned() const { return pinned; }
    bool isDragging() const { return dragging; }
    bool isEngagedShown() const { return lastEngaged; }
    bool isFocusMode() const { return focusMode; }
    bool hasPedalImage() const { return pedalImage.isValid(); }

    // Re-reads the kind's pin from the processor (the other tile of this kind changed it).
    void refreshPinned();
    // The large tile of the focus view: no drag, no open, the normal cursor.
    void setFocusMode();

    // A design rectangle in tile pixels, not rounded.
    juce::Rectangle<float> toTile(juce::Rectangle<float> design) const;
    juce::Rectangle<float> pinBox() const;

    juce::Slider& getKnob(int index) { return knobs[static_cast<size_t>(juce::jlimit(0, 2, index))]; }
    wembrel_ui::FootSwitch& getFootSwitch() { return footSwitch; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // Letters set one by one with extra spacing, centred on x, standing on the bottom line.
    static void drawSpaced(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float centreX,
                           float bottomY, float spacing);
    // A padlock outline in the box.
    static void drawPin(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, float width);

private:
    void timerCallback() override;
    void paintPedal(juce::Graphics& g);
    bool readEngaged(bool fallback) const;
    juce::Point<int> inParent(const juce::MouseEvent& e) const { return e.getPosition() + getPosition(); }

    BoardProcessor& board;
    int engineIndex;
    bool pinned = false;
    bool dragging = false;
    bool lastEngaged = false;
    bool focusMode = false;
    juce::Point<int> pressPoint;
    float tileScale = 1.0f;
    float tileOffsetX = 0.0f;
    float tileOffsetY = 0.0f;
    juce::Image pedalImage;
    juce::Image plateImage;
    wembrel_ui::BrassKnob knobLook;
    wembrel_ui::FootSwitch footSwitch;
    std::array<juce::Slider, 3> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> footAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardTile)
};
