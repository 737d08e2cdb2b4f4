#pragma once

#include "board/TunerReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BoardProcessor;

namespace board
{
// The tuner's pure parts: note names, the synthetic reading and the needle's spring.
namespace tuner
{
// A note's name by MIDI number (a true modulo, negative numbers too), sharp or flat table.
juce::String sharpName(int midiNote);
juce::String flatName(int midiNote);
// True for a six-string row with no string above standard tuning and at least one below.
bool usesFlatSpelling(int row);
// The menu item of a tuning row: its name, the separator, its notes from the lowest up.
juce::String menuItemText(int row);
// The reading that a steady tone of `frequency` Hz would give against A4 = 440 Hz with the
// strings of `row`; the fields a tone does not decide keep the values of `base`.
TunerReading syntheticReading(const TunerReading& base, double frequency, int row);
// QUORVANE_BOARD_TUNER_HZ's text as a frequency: 0 unless finite and above 0.
double parseSyntheticFrequency(const juce::String& text);

// The needle's state and its sprung motion; times in seconds.
struct Needle
{
    double position = 0.0; // cents
    double speed = 0.0;    // cents per second
    double onsetTime = 0.0;
    double lastStepTime = 0.0;
    bool hadPitch = false;
    bool latched = false;

    void restart(double now);
    void step(const TunerReading& reading, double now);
};
} // namespace tuner

// The full-size overlay that turns the board into a tuner: a sprung needle over a cream dial,
// the string's note, the muted badge, the close pill and the tuning menu. Message thread only;
// it shares only the processor's reading and tuner-active flag with the audio thread.
class TunerSheet : public juce::Component, private juce::Timer
{
public:
    explicit TunerSheet(BoardProcessor& boardProcessor);
    ~TunerSheet() override;

    std::function<void()> onClose;

    void open();
    void close();
    bool isOpen() const { return isTimerRunning(); }

    bool keyPressed(const juce::KeyPress& key) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    void showTuningMenu();
    // The menu's answer: choice + 1, or 0 when dismissed.
    void applyMenuResult(int result);

    static double hiResSeconds();

    // Geometry in the sheet's pixels.
    float chromeScale() const { return static_cast<float>(getHeight()) / 800.0f; }
    float dialSize() const;
    float dialUnit() const { return dialSize() / 520.0f; }
    juce::Point<float> dialCentre() const;
    juce::Point<float> pivot() const;
    juce::Rectangle<float> closeBoxBounds() const;
    juce::Rectangle<float> tuningButtonBounds() const;
    float ringOuterRadius() const;
    static juce::Point<float> pointOnDial(juce::Point<float> centre, float angleDegrees, float radius);

    // The backdrop and the dial with its scale do not change with the reading; they are kept
    // in images per size and display scale. Off paints every layer each frame (the reference
    // the cached frames must match).
    void setCachingStaticLayers(bool shouldCache);
    bool isCachingStaticLayers() const { return cachingStaticLayers; }

    const TunerReading& currentReading() const { return reading; }
    const tuner::Needle& needleState() const { return needle; }
    double lastInTuneTime() const { return lastInTuneAt; }

private:
    void timerCallback() override;
    void pollReading();
    juce::String noteName(int midiNote) const;

    // The paint layers: backdrop (1), glow (2), dial with its scale and signs (3 to 5), needle,
    // hub and note (6, 7), reference, badge, close pill and tuning button (8 to 11).
    float glowLevel() const;
    void paintBackdrop(juce::Graphics& g) const;
    void paintGlow(juce::Graphics& g, float glow) const;
    void paintDial(juce::Graphics& g) const;
    void paintNeedleAndNote(juce::Graphics& g) const;
    void paintChrome(juce::Graphics& g) const;
    juce::Image renderLayers(float scale, const std::function<void(juce::Graphics&)>& layers) const;
    static void drawLayers(juce::Graphics& g, const juce::Image& image, float scale);
    void dropStaticLayers();

    // What the cached images show depends on these alone.
    struct StaticKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        bool operator==(const StaticKey& other) const
        {
            return width == other.width && height == other.height && scale == other.scale;
        }
    };

    BoardProcessor& processor;
    TunerReading reading;
    int lastInTuneCount = 0;
    double lastInTuneAt = -10.0; // long ago: no flash at first
    tuner::Needle needle;
    double syntheticFrequency = 0.0;
    bool cachingStaticLayers = true;
    StaticKey cachedKey;
    juce::Image backdropAndDial, backdropOnly, dialOnly;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerSheet)
};
} // namespace board
