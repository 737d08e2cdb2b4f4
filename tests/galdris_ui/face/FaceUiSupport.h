#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

// What the face kit's GUI tests share: renders onto a known ground, probes and synthetic mouse events.
namespace galdris_ui_test
{
// The component painted on its own at its size, over `ground` (transparent by default).
inline juce::Image render(juce::Component& component, juce::Colour ground = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(ground);
    component.paintEntireComponent(g, true);
    return image;
}

// A mouse event at a point of the component, for its handlers.
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> at, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, at, now, clicks, false);
}

inline float brightness(juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// Sets or clears an environment variable for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* variableName, const char* value) : name(variableName)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() { unsetenv(name); }

private:
    const char* name;
};
} // namespace galdris_ui_test
