#pragma once

#include "board_ui/BoardEditor.h"
#include "tests/support/BoardFactory.h"
#include "tests/support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// What the board editor's GUI tests share: a board with its editor, message-loop pumping,
// synthetic mouse events, renders and probes at design points.
namespace board_ui_test
{
// Environment variables the editor reads at construction; set them before makeEditor().
inline void setVariable(const char* name, const juce::String& value) { setenv(name, value.toRawUTF8(), 1); }
inline void clearVariable(const char* name) { unsetenv(name); }

struct EditorRig
{
    std::unique_ptr<BoardProcessor> board;
    std::unique_ptr<BoardEditor> editor;
};

// A standalone-type board and its editor; the coach stays away unless a test asks for it.
inline EditorRig makeEditor(bool wantCoach = false)
{
    if (! wantCoach)
        setVariable("QUORVANE_BOARD_COACH", "0");
    EditorRig rig;
    rig.board = quorvane_test::makeStandaloneBoard();
    auto* created = rig.board->createEditor();
    rig.editor.reset(dynamic_cast<BoardEditor*>(created));
    if (rig.editor == nullptr)
        delete created;
    return rig;
}

// Runs the message loop for this long.
inline void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// Runs the message loop until the condition holds or the time is up; true when it held.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump(10);
    }
    return true;
}

// Synthetic mouse events in the component's own pixels, sent straight to its handlers.
class Mouse
{
public:
    explicit Mouse(juce::Component& target) : component(target) {}

    void press(juce::Point<float> at, juce::ModifierKeys modifiers = {}, int clicks = 1)
    {
        downAt = at;
        downTime = juce::Time::getCurrentTime();
        dragged = false;
        component.mouseDown(event(at, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier), clicks));
    }
    void drag(juce::Point<float> to, juce::ModifierKeys modifiers = {})
    {
        dragged = dragged || to.getDistanceFrom(downAt) >= 1.0f;
        component.mouseDrag(event(to, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier), 1));
    }
    void release(juce::Point<float> at, juce::ModifierKeys modifiers = {}, int clicks = 1)
    {
        component.mouseUp(event(at, modifiers, clicks));
    }
    void doubleClick(juce::Point<float> at, juce::ModifierKeys modifiers = {})
    {
        press(at, modifiers);
        release(at, modifiers);
        press(at, modifiers, 2);
        component.mouseDoubleClick(event(at, modifiers, 2));
        release(at, modifiers, 2);
    }

private:
    juce::MouseEvent event(juce::Point<float> at, juce::ModifierKeys modifiers, int clicks) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, at, modifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component,
                                juce::Time::getCurrentTime(), downAt, downTime, clicks, dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
    juce::Time downTime;
    bool dragged = false;
};

// The component rendered at its own size; also written as "<name>.png" into
// QUORVANE_TEST_OUT when that folder is set, for a human to look at.
inline juce::Image render(juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    if (const char* out = std::getenv("QUORVANE_TEST_OUT"))
    {
        const juce::File folder(juce::String::fromUTF8(out));
        if (folder.createDirectory())
        {
            juce::FileOutputStream stream(folder.getChildFile(name + ".png"));
            if (stream.openedOk())
            {
                stream.setPosition(0);
                stream.truncate();
                juce::PNGImageFormat().writeImageToStream(image, stream);
            }
        }
    }
    return image;
}

struct Rgb
{
    double r, g, b;
};

// The mean colour of the (2 radius + 1)² pixels around a pixel.
inline Rgb meanAround(const juce::Image& image, juce::Point<int> centre, int radius = 2)
{
    Rgb sum { 0, 0, 0 };
    int count = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            sum.r += c.getRed();
            sum.g += c.getGreen();
            sum.b += c.getBlue();
            ++count;
        }
    return { sum.r / count, sum.g / count, sum.b / count };
}

// A design point in the editor's pixels, rounded as the editor rounds its children.
inline juce::Point<int> toPixel(const BoardEditor& editor, juce::Point<float> design)
{
    return { juce::roundToInt(design.x * editor.getScale() + editor.getOffsetX()),
             juce::roundToInt(design.y * editor.getScale() + editor.getOffsetY()) };
}

inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected, double tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ") +- " << tolerance;
}

inline Rgb rgbOf(juce::uint32 argb)
{
    const juce::Colour c(argb);
    return { static_cast<double>(c.getRed()), static_cast<double>(c.getGreen()), static_cast<double>(c.getBlue()) };
}

// A fresh folder under the temporary HOME.
inline juce::File freshFolder(const juce::String& name)
{
    auto folder = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace board_ui_test
