#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{
// The red-bordered card over the middle of the board that says why a built-in microphone is
// muted, with USE THE MIC ANYWAY and a close cross. Only the button and the cross take the
// mouse; clicks elsewhere on the card reach the board beneath. Message thread.
class MicNotice : public juce::Component
{
public:
    std::function<void()> onUseAnyway;
    std::function<void()> onDismiss;

    // The sentence for the engaged high-gain pedals ("Dorne", "Galdris", "Dorne and Galdris").
    static juce::String messageFor(const juce::String& names);
    void setPedals(const juce::String& names);
    const juce::String& getMessage() const { return message; }

    // The editor's design scale; the geometry below grows with it.
    void setScale(float designScale) { scale = designScale; }
    float getScale() const { return scale; }

    juce::Rectangle<float> buttonBounds() const;
    juce::Rectangle<float> closeBounds() const;
    int getHover() const { return hover; }

    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    int hoverAt(juce::Point<float> point) const;
    void drawLine(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::uint32 colour, float tracking,
                  float y, float h) const;

    juce::String message;
    float scale = 1.0f;
    int hover = 0; // 0 none, 1 the button, 2 the close box
};
} // namespace board
