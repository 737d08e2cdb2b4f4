#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace galdris_ui
{
// Every position and size of the amp-capture pedal's face, in design units. "Face" rectangles
// run over the whole 380 x 752 canvas; "body" ones are relative to the body's top-left corner.
struct FaceLayout
{
    float designWidth = 380.0f, designHeight = 752.0f;
    juce::Rectangle<float> body { 10.0f, 60.0f, 360.0f, 686.0f }; // face; x and y are the body origin
    float bodyRadius = 26.0f;
    juce::Rectangle<float> powerLamp { 18.0f, 17.0f, 30.0f, 30.0f }; // face
    juce::Point<float> latencyLine { 75.0f, 722.0f };               // face: centre x, baseline
    juce::Point<float> title { 180.0f, 62.0f };                     // body: centre x, baseline
    float ruleY = 77.0f;
    float ruleHalfLength = 120.0f;
    float subtitleBaseline = 92.0f;
    juce::Point<float> badgeCentre { 180.0f, 136.0f };
    float badgeScale = 1.0f;
    std::array<juce::Rectangle<float>, 4> plates { juce::Rectangle<float> { 30.0f, 200.0f, 148.0f, 70.0f },
                                                   { 30.0f, 286.0f, 148.0f, 70.0f },
                                                   { 182.0f, 200.0f, 148.0f, 70.0f },
                                                   { 182.0f, 286.0f, 148.0f, 70.0f } };
    juce::Rectangle<float> gateChip { 30.0f, 386.0f, 300.0f, 24.0f };
    juce::Rectangle<float> secondDoor { 185.0f, 180.0f, 142.0f, 18.0f };
    juce::Point<float> gateLabel { 180.0f, 378.0f };
    juce::Point<float> youLabel { 104.0f, 192.0f };
    std::array<float, 3> knobCentreX { 76.0f, 180.0f, 284.0f };
    float knobTop = 436.0f;
    float knobSize = 64.0f;
    juce::Point<float> engageSwitch { 123.0f, 600.0f };
    juce::Point<float> secondSwitch { 237.0f, 600.0f };
    juce::Point<float> engageLamp { 123.0f, 564.0f };
    juce::Point<float> secondLamp { 237.0f, 564.0f };
    float bypassLabelBaseline = 642.0f;
    float modeLabelBaseline = 642.0f;
    std::array<juce::Point<float>, 4> screws { juce::Point<float> { 17.0f, 17.0f },
                                               { 343.0f, 17.0f },
                                               { 17.0f, 669.0f },
                                               { 343.0f, 669.0f } };
    juce::Point<float> makerName { 180.0f, 662.0f };
    juce::Point<float> brandLine { 180.0f, 673.0f };
    juce::Rectangle<float> tray { 20.0f, 160.0f, 340.0f, 452.0f };        // face
    juce::Rectangle<float> presetBar { 10.0f, 12.0f, 360.0f, 40.0f };     // face
    juce::Rectangle<float> previousButton { 54.0f, 18.0f, 26.0f, 28.0f }; // face
    juce::Rectangle<float> presetBox { 84.0f, 18.0f, 170.0f, 28.0f };     // face
    juce::Rectangle<float> nextButton { 258.0f, 18.0f, 26.0f, 28.0f };    // face
    juce::Rectangle<float> menuButton { 292.0f, 18.0f, 78.0f, 28.0f };    // face
    juce::Rectangle<float> presetPanel { 38.0f, 66.0f, 304.0f, 132.0f };  // face
    float footSwitchSize = 76.0f;

    juce::Point<float> bodyOrigin() const { return body.getPosition(); }
};

// The layout of the two-player pedal.
FaceLayout faceLayout();

// How the design canvas maps onto a face of some pixel size: scale, then the letterbox offsets.
struct FaceFit
{
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;

    juce::AffineTransform transform() const { return juce::AffineTransform::scale(scale).translated(offsetX, offsetY); }
    juce::Rectangle<float> toPixels(juce::Rectangle<float> design) const { return design.transformedBy(transform()); }
};

// The largest scale that fits the canvas into width x height, centred; scale 1 when that is not
// positive (an empty face, or not a number), so nothing divides by zero.
FaceFit fitFace(const FaceLayout& layout, float width, float height);
} // namespace galdris_ui
