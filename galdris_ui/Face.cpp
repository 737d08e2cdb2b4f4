#include "galdris_ui/Face.h"

#include "galdris/GaldrisProcessor.h"

namespace galdris_ui
{
Face::Face(galdris::GaldrisProcessor& p, Skin skin)
    : juce::AudioProcessorEditor(p), processor(p), faceSkin(std::move(skin))
{
    setSize(540, 1029); // the pedal face's own 1080 x 2058 picture at half scale
}

void Face::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(juce::Colour(faceSkin.colours[0]), bounds.getTopLeft(),
                                           juce::Colour(faceSkin.colours[2]), bounds.getBottomLeft(),
                                           false));
    g.fillAll();
    g.setColour(juce::Colour(faceSkin.colours[1]).brighter(1.5f));
    g.setFont(juce::Font(28.0f, juce::Font::bold));
    g.drawText(faceSkin.brand, getLocalBounds().removeFromTop(80), juce::Justification::centred);
}
} // namespace galdris_ui
