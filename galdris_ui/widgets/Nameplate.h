#pragma once

#include "galdris_ui/look/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace galdris_ui
{
// One slot's ivory plate on the amp-capture pedal's face: what plays (or that nothing does), its
// tone picture and creator, a load error, and a small power switch. It knows nothing of the
// processor; its owner fills it and wires the four callbacks.
class Nameplate : public juce::Button
{
public:
    Nameplate();
    ~Nameplate() override;

    std::function<void()> onPower;
    std::function<void()> onClick;
    std::function<void()> onClear;
    std::function<void(int)> onStep;
    bool isCabinet = false;
    juce::String emptyText;
    Accent accent = paletteAccent();
    bool powerEnabled = false;
    bool on = true;
    bool stepEnabled = false;
    int hoverZone = 0;
    int pressedZone = 0;
    juce::String name;
    juce::String subtitle;
    juce::String notice;
    juce::String creator;
    juce::String pictureKey;
    juce::Image picture;
    bool loaded = false;
    std::unique_ptr<juce::Drawable> logo;

    static constexpr float stripWidth = 22.0f;

    void setContent(const juce::String& newName, const juce::String& newSubtitle, bool isLoaded,
                    const juce::String& newNotice);
    void setCreator(const juce::String& newCreator);
    // Reads the file only when its path or write time differs from the shown picture's.
    void setPicture(const juce::String& path);

    // 0 body, -1 previous-arrow strip, +1 next-arrow strip, 2 power zone.
    int zoneAt(juce::Point<float> point) const;
    bool arrowsShown() const;
    bool powerShown() const;
    juce::Rectangle<float> plateLowerArea() const;

    struct PowerRow
    {
        float fontHeight = 7.5f;
        float tracking = 1.4f;
        float diameter = 12.0f;
        float gap = 4.0f;
        float baseline = 0.0f;
        juce::String caption;
        float groupX = 0.0f;
        float groupWidth = 0.0f;
        juce::Point<float> knobCentre;
        float captionCentreX = 0.0f;
    };
    static PowerRow layoutPowerRow(juce::Rectangle<float> area, bool cabinet, const juce::String& subtitleText,
                                   bool isOn);
    juce::Rectangle<float> powerZoneBounds() const;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;

    // Text fitting, all centred in their box.
    struct TextLayout
    {
        float height = 0.0f; // font height of the drawn text
        int lines = 0;
        bool ellipsis = false; // drawn where JUCE may end it in an ellipsis, and it does not fit whole
    };
    // Each returns how it set the text.
    static TextLayout drawFittedLine(juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                     float minHeight, juce::Rectangle<float> box);
    static TextLayout drawFittedBlock(juce::Graphics& g, const juce::String& text, const juce::Font& font, float minHeight,
                                juce::Rectangle<float> box, int lines, float minScale);
    static bool fitsWithoutEllipsis(const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                                    int lines, float minScale);
    static bool wrapAndShrink(juce::Graphics& g, const juce::String& text, const juce::Font& font, float minHeight,
                              juce::Rectangle<float> box, int mostLines, TextLayout* chosen = nullptr);
    static juce::StringArray wrapLines(const juce::String& text, const juce::Font& font, float width);

    // Test seams: how the last painted name was set, and how many pictures were decoded.
    TextLayout nameLayout;
    int decodeCount = 0;

protected:
    void clicked(const juce::ModifierKeys& modifiers) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    void drawPlate(juce::Graphics& g, bool highlighted, bool down);
    void drawPowerRow(juce::Graphics& g, juce::Rectangle<float> area);
    static void drawPowerKnob(juce::Graphics& g, juce::Point<float> centre, float diameter, bool isOn, bool hovered);
    void drawStepArrows(juce::Graphics& g);
    // The content strip: the plate less the arrow strips and the picture.
    juce::Range<float> contentStrip() const;
};
} // namespace galdris_ui
