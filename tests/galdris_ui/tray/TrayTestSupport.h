#pragma once

// What the library tray's tests share: a prepared pedal with a tray of the face's size, a
// library filled through the library's own import, and mouse events with a click count.

#include "galdris/library/Library.h"
#include "galdris_ui/tray/LibraryTray.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace galdris_ui_test
{
inline constexpr galdris_ui::Accent kBrass { { 0xFFF0D596, 0xFFC39B46, 0xFF6F5320 } };

struct TrayRig : PedalRig
{
    TrayRig()
    {
        galdris_ui::LibraryTray::lastSourceWasTone3000 = false;
        tray = std::make_unique<galdris_ui::LibraryTray>(processor, kBrass);
        tray->setBounds(0, 0, 340, 452);
        tray->onChange = [this] { ++changes; };
        tray->onClose = [this] { ++closes; };
    }
    ~TrayRig() { galdris_ui::LibraryTray::lastSourceWasTone3000 = false; }

    // Imports a capture (gear type "amp" unless given) into the library under a pack.
    void addCapture(const std::string& fileName, const std::string& pack, const std::string& gearType = "amp")
    {
        const auto stem = fileName.substr(0, fileName.find('.'));
        const auto file = writeCapture(fileName, stem, gearType);
        ASSERT_TRUE(processor.library.importFile(file.getFullPathName().toStdString(), pack).ok) << fileName;
    }

    void addCabinet(const std::string& fileName)
    {
        ASSERT_TRUE(processor.library.importFile(writeCabinet(fileName).getFullPathName().toStdString(), {}).ok) << fileName;
    }

    // Packs "Pack A" (3 captures) and "Pack B" (2), two single captures and three cabinets.
    void addStandardLibrary()
    {
        for (const auto* name : { "a1.nam", "a2.nam", "a3.nam" })
            addCapture(name, "Pack A");
        for (const auto* name : { "b1.nam", "b2.nam" })
            addCapture(name, "Pack B");
        for (const auto* name : { "s1.nam", "s2.nam" })
            addCapture(name, {});
        for (const auto* name : { "c1.wav", "c2.wav", "c3.wav" })
            addCabinet(name);
    }

    // The item's entry file name, the pack for a header, "|" for the section label.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const auto& item : tray->getItems())
            names.push_back(item.kind == 0 ? item.label : item.kind == 1 ? "|" : item.entry.fileName);
        return names;
    }

    int rowOf(const std::string& name) const
    {
        const auto names = rowNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<int>(i);
        return -1;
    }

    galdris_ui::LibraryTray::Row& row(const std::string& name)
    {
        auto* component = tray->rowComponent(rowOf(name));
        EXPECT_NE(component, nullptr) << name;
        return *component;
    }

    juce::String slotFile(int slot) const { return processor.captureInfo().fileName(slot); }

    std::unique_ptr<galdris_ui::LibraryTray> tray;
    int changes = 0;
    int closes = 0;
};

inline juce::MouseEvent clickEvent(juce::Component& c, juce::Point<float> at, int clicks, bool right = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods(right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at,
                            now, clicks, false);
}

// The component and its children painted on their own at their size.
inline juce::Image paintComponent(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

// A click away from the star, at the row's middle.
inline juce::Point<float> rowMiddle(juce::Component& row) { return row.getLocalBounds().toFloat().getCentre(); }

inline void clickRow(juce::Component& row)
{
    row.mouseDown(clickEvent(row, rowMiddle(row), 1));
    row.mouseUp(clickEvent(row, rowMiddle(row), 1));
}

// A double click as JUCE 7 delivers it: up with one click, up with two, then the double click.
// The row is looked up again between events, as the list may refresh it.
template <typename RowLookup>
void doubleClickRow(RowLookup rowNow)
{
    auto& first = rowNow();
    first.mouseDown(clickEvent(first, rowMiddle(first), 1));
    first.mouseUp(clickEvent(first, rowMiddle(first), 1));
    auto& second = rowNow();
    second.mouseDown(clickEvent(second, rowMiddle(second), 2));
    second.mouseUp(clickEvent(second, rowMiddle(second), 2));
    auto& third = rowNow();
    third.mouseDoubleClick(clickEvent(third, rowMiddle(third), 2));
}
} // namespace galdris_ui_test
