#pragma once

// What the face's tests share: a prepared pedal in fresh library and presets folders, small
// capture and cabinet files, clicks on the face's buttons and probes of its painted pixels.

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/galdris_ui/widgets/GateChipSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>

namespace galdris_ui_test
{
// A tiny NAM capture that states its loudness (nothing is measured), its name and gear type.
inline juce::File writeCapture(const std::string& fileName, const std::string& name, const std::string& gearType,
                               double sampleRate = 48000.0)
{
    auto document = model_files::linearNam({ 0.5f }, false, sampleRate);
    document["metadata"] = { { "name", name }, { "loudness", -18.0 }, { "gear_type", gearType } };
    return juce::File(model_files::writeJson(fileName, document).string());
}

// A short cabinet impulse at 48 kHz.
inline juce::File writeCabinet(const std::string& fileName)
{
    return juce::File(model_files::writeWav(fileName, { model_files::impulse(64) }, 48000.0).string());
}

// The pedal prepared at 48 kHz with blocks of 256, stereo or mono, in fresh folders.
struct PedalRig
{
    explicit PedalRig(bool mono = false)
    {
        processor.addListener(&gestures);
        prepare(mono);
    }
    ~PedalRig() { processor.removeListener(&gestures); }

    void prepare(bool mono)
    {
        auto layout = processor.getBusesLayout();
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference(0) = set;
        layout.outputBuses.getReference(0) = set;
        processor.setBusesLayout(layout);
        processor.setRateAndBufferSizeDetails(48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
    }

    juce::RangedAudioParameter& parameter(const char* id) { return *processor.parameters.getParameter(id); }
    float plain(const char* id) { return parameter(id).convertFrom0to1(parameter(id).getValue()); }
    void setPlain(const char* id, float value) { parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(value)); }

    galdris_test::TemporaryGaldrisFolders folders; // first: the processor reads them
    galdris::GaldrisProcessor processor;
    GestureCounter gestures;
};

// A pedal with its face at the design size.
struct FaceRig : PedalRig
{
    explicit FaceRig(bool mono = false, galdris_ui::Skin skin = {}) : PedalRig(mono)
    {
        face = std::make_unique<galdris_ui::Face>(processor, std::move(skin));
        face->setVisible(true); // buttons take presses only while visible, even without a window
    }

    bool loadCaptureAndCabinet()
    {
        return processor.loadSlotFile(0, writeCapture("amp.nam", "Plexi", "amp"))
            && processor.loadSlotFile(1, writeCabinet("cab.wav"));
    }

    std::unique_ptr<galdris_ui::Face> face;
};

inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at,
                            now, 1, false);
}

// A press and release at a point of the component (its own coordinates), left or right button.
inline void press(juce::Component& component, juce::Point<float> at, bool right = false)
{
    const juce::ModifierKeys mods(right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    component.mouseDown(mouseEvent(component, at, mods));
    component.mouseUp(mouseEvent(component, at, mods));
}

inline void pressCentre(juce::Component& component, bool right = false)
{
    press(component, component.getLocalBounds().toFloat().getCentre(), right);
}

// The face painted on its own at its size and a pixel scale.
inline juce::Image paintFace(galdris_ui::Face& face, float pixelScale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt(static_cast<float>(face.getWidth()) * pixelScale)),
                      juce::jmax(1, juce::roundToInt(static_cast<float>(face.getHeight()) * pixelScale)), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(pixelScale));
    face.paintEntireComponent(g, true);
    return image;
}

inline bool nearColour(juce::Colour a, int r, int g, int b, int tolerance)
{
    return std::abs(a.getRed() - r) <= tolerance && std::abs(a.getGreen() - g) <= tolerance && std::abs(a.getBlue() - b) <= tolerance;
}

// Output peaks that give the level n of the badge: n = (dB + 42) / 42.
inline float peakForLevel(float n) { return std::pow(10.0f, (42.0f * n - 42.0f) / 20.0f); }

// The ripples alive now, as (age, strength) pairs.
inline int livingRipples(const galdris_ui::Face& face)
{
    int alive = 0;
    for (const auto& ripple : face.getRipples())
        alive += ripple.age < 1.0f ? 1 : 0;
    return alive;
}
} // namespace galdris_ui_test
