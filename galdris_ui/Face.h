#pragma once

#include "galdris_ui/Skin.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// A stand-in for the amp-capture pedal's editor: a panel of the face's size in the skin's
// colours with the brand. The processor keeps no pointer to it, and must outlive it.
class Face : public juce::AudioProcessorEditor
{
public:
    Face(galdris::GaldrisProcessor& processor, Skin skin);

    void paint(juce::Graphics& g) override;

    const Skin& skin() const { return faceSkin; }

private:
    galdris::GaldrisProcessor& processor;
    Skin faceSkin;
};
} // namespace galdris_ui
