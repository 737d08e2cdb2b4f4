// quorvane-faceshot --sheet looks|plates OUT.png: draws the amp-capture pedal face's parts (looks)
// or its slot plates in their states (plates) at scale 2 and writes them as one PNG. The processor behind its controls reads TOVREL_GALDRIS_LIBRARY
// and TOVREL_GALDRIS_PRESETS, as the pedal does.
#include "board_ui/SnapshotPng.h"
#include "tools/faceshot/LooksSheet.h"
#include "tools/faceshot/PlatesSheet.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    const juce::String sheetName = argc == 4 ? juce::String(argv[2]) : juce::String();
    if (argc != 4 || juce::String(argv[1]) != "--sheet" || (sheetName != "looks" && sheetName != "plates"))
    {
        std::cerr << "usage: quorvane-faceshot --sheet looks|plates OUT.png\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[3]));

    juce::Image image;
    if (sheetName == "plates")
    {
        faceshot::PlatesSheet sheet;
        image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, 2.0f);
    }
    else
    {
        galdris::GaldrisProcessor processor;
        auto sheet = std::make_unique<faceshot::LooksSheet>(processor);
        image = sheet->createComponentSnapshot(sheet->getLocalBounds(), true, 2.0f);
    }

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
