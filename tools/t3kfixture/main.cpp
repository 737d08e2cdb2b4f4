// quorvane-t3kfixture DIR: writes a whole offline TONE3000 fixture folder into DIR, for tests and
// screenshot runs (point TOVREL_GALDRIS_T3K_FIXTURE at it): the recorded JSON replies kept in the
// project, a picture drawn here for every tone and avatar they name, and tiny models served as
// previews ("models/5001.nam", a Linear capture, "models/5002.wav", a short impulse, and the two
// Linear captures of tone 42, "models/12.nam" and "models/15.nam", for scripted preview runs).
#include "galdris/t3k/FixtureTransport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

#ifndef QUORVANE_T3K_FIXTURE_SOURCE
#error "QUORVANE_T3K_FIXTURE_SOURCE names the folder of the recorded replies"
#endif

namespace
{
constexpr int captureModelId = 5001;
constexpr int cabinetModelId = 5002;
// Tone 42's two models, each a capture of its own name and gain.
constexpr struct
{
    int id;
    const char* name;
    float gain;
} glassModels[] = { { 12, "Glass Clean Low", 0.5f }, { 15, "Glass Clean High", 0.8f } };
constexpr double modelRate = 48000.0;

// A colour of its own for every name, so that the rows of a screenshot tell apart.
juce::Colour colourFor(const juce::String& name, float brightness)
{
    const auto hue = (float) ((unsigned) name.hashCode() % 1000u) / 1000.0f;
    return juce::Colour::fromHSV(hue, 0.55f, brightness, 1.0f);
}

// An abstract amplifier front: a panel with a row of knobs above a woven grille.
juce::Image tonePicture(const juce::String& name, bool framed)
{
    const int width = 640, height = 400;
    juce::Image picture(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(picture);
    const auto base = colourFor(name, 0.55f);
    g.setGradientFill(juce::ColourGradient(base.brighter(0.4f), 0.0f, 0.0f, base.darker(0.6f), 0.0f, (float) height, false));
    g.fillAll();

    // A white frame round the picture, as some uploads have; the library trims it.
    auto area = juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height);
    if (framed)
    {
        g.setColour(juce::Colours::white);
        g.fillRect(area);
        area = area.reduced(48.0f, 36.0f);
        g.setGradientFill(juce::ColourGradient(base.brighter(0.4f), 0.0f, area.getY(), base.darker(0.6f), 0.0f, area.getBottom(), false));
        g.fillRect(area);
    }

    const auto body = area.reduced(area.getWidth() * 0.08f, area.getHeight() * 0.12f);
    g.setColour(juce::Colour(0xff1c1c1e));
    g.fillRoundedRectangle(body, 14.0f);
    const auto panel = body.withHeight(body.getHeight() * 0.3f).reduced(12.0f);
    g.setColour(colourFor(name + "panel", 0.85f));
    g.fillRoundedRectangle(panel, 6.0f);
    for (int knob = 0; knob < 6; ++knob)
    {
        const float d = panel.getHeight() * 0.6f;
        const float x = panel.getX() + panel.getWidth() * (0.1f + 0.15f * (float) knob) - d / 2.0f;
        const float y = panel.getCentreY() - d / 2.0f;
        g.setColour(juce::Colour(0xff2a2a2c));
        g.fillEllipse(x, y, d, d);
        g.setColour(juce::Colours::white);
        const auto angle = juce::MathConstants<float>::pi * (0.75f + 0.25f * (float) ((name.hashCode() >> knob) & 3));
        g.drawLine(x + d / 2.0f, y + d / 2.0f, x + d / 2.0f + std::cos(angle) * d * 0.4f,
                   y + d / 2.0f + std::sin(angle) * d * 0.4f, 2.0f);
    }
    const auto grille = body.withTrimmedTop(body.getHeight() * 0.34f).reduced(16.0f);
    g.setColour(colourFor(name + "grille", 0.35f));
    g.fillRect(grille);
    g.setColour(colourFor(name + "grille", 0.5f));
    for (float x = grille.getX(); x < grille.getRight(); x += 9.0f)
        g.drawLine(x, grille.getY(), x, grille.getBottom(), 2.0f);
    for (float y = grille.getY(); y < grille.getBottom(); y += 9.0f)
        g.drawLine(grille.getX(), y, grille.getRight(), y, 1.0f);
    return picture;
}

// A round badge of stripes, one per user.
juce::Image avatarPicture(const juce::String& name)
{
    const int side = 128;
    juce::Image picture(juce::Image::RGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g(picture);
    g.fillAll(colourFor(name, 0.9f));
    g.setColour(colourFor(name + "ring", 0.45f));
    g.fillEllipse(12.0f, 12.0f, 104.0f, 104.0f);
    g.setColour(colourFor(name + "core", 0.95f));
    for (int stripe = 0; stripe < 4; ++stripe)
        g.fillRect(34.0f + 16.0f * (float) stripe, 40.0f + 8.0f * (float) (stripe % 2), 9.0f, 48.0f);
    return picture;
}

bool writeJpeg(const juce::Image& picture, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::MemoryOutputStream bytes;
    juce::JPEGImageFormat format;
    format.setQuality(0.9f);
    return format.writeImageToStream(picture, bytes) && file.replaceWithData(bytes.getData(), bytes.getDataSize())
           && file.getSize() == (juce::int64) bytes.getDataSize();
}

// Scales its input by gain, the simplest capture the pedal plays.
juce::String linearCapture(const juce::String& name = "Brown Crunch Gain 5", float gain = 1.0f,
                           const juce::String& toneType = "crunch")
{
    return R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, "bias": false},
 "weights": [)" + juce::String(gain, 2) + R"(], "sample_rate": 48000,
 "metadata": {"name": ")" + name + R"(", "loudness": -18.0, "gear_type": "amp", "tone_type": ")" + toneType + R"("}}
)";
}

// 256 frames of a decaying impulse, 24-bit mono.
bool writeImpulse(const juce::File& file)
{
    juce::AudioBuffer<float> samples(1, 256);
    samples.clear();
    for (int i = 0; i < samples.getNumSamples(); i += 4)
        samples.setSample(0, i, (i == 0 ? 0.9f : 0.3f) * std::exp(-(float) i / 40.0f) * (i % 8 == 0 ? 1.0f : -1.0f));
    (void) file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    if (out == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), modelRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    (void) out.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || juce::String(argv[1]).isEmpty())
    {
        std::cerr << "usage: quorvane-t3kfixture DIR\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce; // the JPEG writer and the graphics context
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    const juce::File source(QUORVANE_T3K_FIXTURE_SOURCE);
    if (! target.createDirectory())
    {
        std::cerr << "quorvane-t3kfixture: cannot make " << target.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    for (const auto& json : source.findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (! json.copyFileTo(target.getChildFile(json.getFileName())))
        {
            std::cerr << "quorvane-t3kfixture: cannot copy " << json.getFileName() << "\n";
            return 1;
        }
        ++written;
    }
    if (written == 0)
    {
        std::cerr << "quorvane-t3kfixture: no replies in " << source.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& [address, file] : galdris::t3k::indexFixturePictures(target))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto picture = name.startsWith("avatar_") ? avatarPicture(name) : tonePicture(name, name == "tone_102");
        if (! writeJpeg(picture, file))
        {
            std::cerr << "quorvane-t3kfixture: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    const auto models = target.getChildFile("models");
    if (! models.createDirectory() || ! models.getChildFile(juce::String(captureModelId) + ".nam").replaceWithText(linearCapture())
        || ! writeImpulse(models.getChildFile(juce::String(cabinetModelId) + ".wav")))
    {
        std::cerr << "quorvane-t3kfixture: cannot write the models\n";
        return 1;
    }
    for (const auto& model : glassModels)
        if (! models.getChildFile(juce::String(model.id) + ".nam").replaceWithText(linearCapture(model.name, model.gain, "clean")))
        {
            std::cerr << "quorvane-t3kfixture: cannot write the models\n";
            return 1;
        }
    std::cout << target.getFullPathName() << "\n";
    return 0;
}
