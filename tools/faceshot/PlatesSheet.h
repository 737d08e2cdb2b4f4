#pragma once

#include "galdris_ui/widgets/Nameplate.h"

#include <array>

namespace faceshot
{
// One sheet of slot plates in their states, 148 x 70 each, for a person to look at.
class PlatesSheet : public juce::Component
{
public:
    PlatesSheet();
    ~PlatesSheet() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::TemporaryFile pictureFile { ".png" };
    std::array<galdris_ui::Nameplate, 16> plates;
    std::array<juce::String, 16> captions;
};
} // namespace faceshot
