// quorvane-faceshot --sheet looks OUT.png: draws the amp-capture pedal face's parts at scale 2
// and writes them as one PNG. The processor behind its controls reads TOVREL_GALDRIS_LIBRARY
// and TOVREL_GALDRIS_PRESETS, as the pedal does.
#include "board_ui/SnapshotPng.h"
#include "tools/faceshot/LooksSheet.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4 || juce::String(argv[1]) != "--sheet" || juce::String(argv[2]) != "looks")
    {
        std::cerr << "usage: quorvane-faceshot --sheet looks OUT.png\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[3]));

    galdris::GaldrisProcessor processor;
    auto sheet = std::make_unique<faceshot::LooksSheet>(processor);
    const auto image = sheet->createComponentSnapshot(sheet->getLocalBounds(), true, 2.0f);
    sheet.reset();

    // Whole file to a temporary name, then renamed into place.
    juce::TemporaryFile temporary(out);
    bool written = false;
    {
        juce::FileOutputStream stream(temporary.getFile());
        written = stream.openedOk() && board::writeSnapshotPng(image, stream);
    }
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "quorvane-faceshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << out.getFullPathName() << "\n";
    return 0;
}
