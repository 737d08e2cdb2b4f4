/*
 * Builds a contact sheet of sixteen plates in four columns, each set to a different state with a
 * caption above it. The constructor works in order: it writes a drawn picture to a temporary PNG,
 * fills the plates from a table of states, then sets the sheet's size, which makes JUCE call
 * resized() to place them. paint() draws just the background and the captions, taking their
 * positions from the plates' bounds; the plates paint themselves as children. Plates and captions
 * are matched by index, so the two arrays must stay in step.
 */
#include "tools/faceshot/PlatesSheet.h"

#include "board_ui/look/Fonts.h"

namespace faceshot
{
namespace
{
// A grid cell is a caption strip with its plate below; the gap lies between cells and around the
// outside.
constexpr int plateWidth = 148, plateHeight = 70, columns = 4, gap = 14, captionHeight = 14;

const char* const shortName = "Plexi Crunch";
const char* const longName = "Dark_Crunch-v2/Plus+Edge Rhythm Tight Low Gain Boosted Takes"; // 60 characters

// A tone picture drawn here, so the sheet needs no outside file.
juce::Image drawnPicture()
{
    juce::Image image(juce::Image::RGB, 96, 96, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF3B6E8F), 0.0f, 0.0f, juce::Colour(0xFFB4552D), 96.0f, 96.0f, false));
    g.fillAll();
    g.setColour(juce::Colour(0xFFF0D596));
    g.fillEllipse(28.0f, 22.0f, 40.0f, 40.0f);
    return image;
}
} // namespace

PlatesSheet::PlatesSheet()
{
    {
        // The inner scope closes the stream, which flushes its buffer to disk, before the path is
        // handed to a plate.
        juce::FileOutputStream stream(pictureFile.getFile());
        juce::PNGImageFormat().writeImageToStream(drawnPicture(), stream);
    }
    const auto picture = pictureFile.getFile().getFullPathName();

    // The rows below fill these fields by position, and seven bools stand side by side, so
    // swapping two of them changes the meaning of each row without a compile error.
    struct State
    {
        const char* caption;
        const char* name;
        bool loaded, withPicture, withCreator, cabinet, power, on, arrows;
        int hover;
        const char* notice;
        const char* emptyText;
        bool enabled;
    };
    const State states[] = {
        { "empty", "", false, false, false, false, false, true, false, 0, "", "", true },
        { "empty, cabinet", "", false, false, false, true, false, true, false, 0, "", "", true },
        { "empty with text", "", false, false, false, false, false, true, false, 0, "", "second amp follows the first", true },
        { "short name", shortName, true, false, false, false, false, true, false, 0, "", "", true },
        { "long name", longName, true, false, false, false, false, true, false, 0, "", "", true },
        { "short, picture, creator", shortName, true, true, true, false, false, true, false, 0, "", "", true },
        { "long, picture, creator", longName, true, true, true, false, false, true, false, 0, "", "", true },
        { "long, creator", longName, true, false, true, false, false, true, false, 0, "", "", true },
        { "power on", shortName, true, false, false, false, true, true, false, 0, "", "", true },
        { "power off", shortName, true, false, false, false, true, false, false, 0, "", "", true },
        { "cabinet off", "4x12 Greenback", true, false, false, true, true, false, false, 0, "", "", true },
        { "arrows, next hovered", shortName, true, false, false, false, true, true, true, 1, "", "", true },
        { "arrows, picture", longName, true, true, true, false, true, true, true, -1, "", "", true },
        { "notice, empty", "", false, false, false, false, false, true, false, 0, "This file is not a capture.", "", true },
        { "notice, loaded", shortName, true, false, false, false, true, true, true, 0,
          "The capture could not be read: its weights are missing.", "", true },
        { "disabled", shortName, true, false, false, false, true, true, true, 0, "", "", false },
    };
    // Runs over the plates, so the table needs at least as many rows as there are plates.
    for (size_t i = 0; i < plates.size(); ++i)
    {
        const auto& state = states[i];
        auto& plate = plates[i];
        captions[i] = state.caption;
        plate.isCabinet = state.cabinet;
        plate.emptyText = state.emptyText;
        plate.powerEnabled = state.power;
        plate.on = state.on;
        plate.stepEnabled = state.arrows;
        // Set directly, so the hovered look needs no mouse; going by the captions, 1 is the next
        // arrow.
        plate.hoverZone = state.hover;
        plate.setContent(state.name, state.cabinet ? "IR  48 kHz" : "NAM  48 kHz", state.loaded, state.notice);
        plate.setCreator(state.withCreator ? "Ada Marsh" : "");
        plate.setPicture(state.withPicture ? picture : juce::String());
        plate.setEnabled(state.enabled);
        addAndMakeVisible(plate);
    }
    // Rounds up so that a part-filled last row still gets space: 17 plates would need 20 / 4 = 5
    // rows. Sixteen give a sheet 14 + 4 x 162 = 662 wide and 14 + 4 x 98 = 406 high.
    const int rows = (static_cast<int>(plates.size()) + columns - 1) / columns;
    setSize(gap + columns * (plateWidth + gap), gap + rows * (plateHeight + captionHeight + gap));
}

// Members are destroyed in reverse order of declaration: the plates first, then the temporary
// file, which deletes the PNG.
PlatesSheet::~PlatesSheet() = default;

void PlatesSheet::resized()
{
    for (size_t i = 0; i < plates.size(); ++i)
    {
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // Plate 5 is column 1, row 1: x = 14 + 162 = 176 and y = 28 + 98 = 126, with its caption
        // at y 112 to 126.
        plates[i].setBounds(gap + column * (plateWidth + gap), gap + captionHeight + row * (plateHeight + captionHeight + gap),
                            plateWidth, plateHeight);
    }
}

void PlatesSheet::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF17281F));
    g.setColour(juce::Colour(0xFFD9D4CC));
    g.setFont(board::fonts::faceSans(9.0f));
    for (size_t i = 0; i < plates.size(); ++i)
        g.drawText(captions[i], plates[i].getBounds().translated(0, -captionHeight).withHeight(captionHeight),
                   juce::Justification::centredLeft, false);
}
} // namespace faceshot
