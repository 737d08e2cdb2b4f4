#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The board's output level: a vertical brass-capped fader on "master" (dB; its lowest value
// mutes), designed 618 units high with the track in the top 558. Dragging moves the cap, a
// double click returns to 0 dB, the readout below shows the level in whole dB or "MUTE".
// Message thread only; host automation reaches it through the attachment.
class MasterFader : public juce::Component
{
public:
    static constexpr float kDesignHeight = 618.0f;
    static constexpr float kTrackLength = 558.0f;
    static constexpr float kPressLimit = 568.0f; // presses below this (caption, readout) do nothing

    explicit MasterFader(juce::RangedAudioParameter& masterParameter);
    ~MasterFader() override;

    // What the readout shows for a value in dB, given the range's start.
    static juce::String readout(float value, float rangeStart);

    float getValue() const { return value; }
    bool isDragging() const { return dragging; }
    juce::RangedAudioParameter& getParameter() const { return parameter; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    float unit() const { return static_cast<float>(getHeight()) / kDesignHeight; }
    void setFromY(const juce::MouseEvent& e);

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    float value = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterFader)
};
