#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class BoardProcessor;

namespace board
{
// The amp-capture pedal's place on the board: a live miniature of its face, taken from a
// private face that is never shown. The picture is rendered again two ticks after what the
// face shows stops changing, or on resize, never from paint. Message thread only.
class AmpTile : public juce::Component, private juce::Timer
{
public:
    static constexpr int kWatchMs = 100;
    static constexpr int kSettleTicks = 2;
    static constexpr int kParameterCount = 5;

    explicit AmpTile(BoardProcessor& boardProcessor);
    ~AmpTile() override;

    std::function<void()> onClick;

    // The picture's place in the tile: 0.14 s margins, the face region's proportions.
    juce::Rectangle<float> faceArea() const;
    float faceScale() const { return static_cast<float>(getWidth()) / 1.28f; }
    float cornerRadius() const { return faceScale() * 26.0f / 360.0f; }

    bool isEngagedShown() const { return engaged; }
    const juce::Image& getSnapshot() const { return snapshot; }
    juce::AudioProcessorEditor* getPrivateFace() const { return face.get(); }
    bool isWatching() const { return isTimerRunning(); }

    bool hitTest(int x, int y) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    // Renders the private face's region into the miniature and repaints.
    void refreshSnapshot();

    // Test seams: one tick of the change watch run now; the renders so far; the timer
    // stopped so that only the test's ticks run; the picture dropped.
    void tickForTesting() { timerCallback(); }
    int getRenderCount() const { return renderCount; }
    void stopWatchForTesting() { stopTimer(); }
    void dropSnapshotForTesting() { snapshot = {}; }

private:
    void timerCallback() override;
    float displayScale() const;

    BoardProcessor& board;
    std::unique_ptr<juce::AudioProcessorEditor> face;
    juce::Image snapshot;
    int lastChangeCount = -1;
    std::array<float, kParameterCount> parameterCache { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    int countdown = 0;
    bool engaged = true;
    int renderCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpTile)
};
} // namespace board
