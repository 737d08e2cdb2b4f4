// quorvane-artgen OUT_DIR: draws the board's pictures and the face's photograph and writes them
// into OUT_DIR (the project commits them in resources/; the notices text there comes from
// make-acknowledgements.py).
#include "tools/artgen/Pictures.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
bool writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Whole file to a temporary name, then renamed into place.
    juce::TemporaryFile temporary(file);
    if (! temporary.getFile().replaceWithData(bytes.getData(), bytes.getSize()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: quorvane-artgen OUT_DIR\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce; // fonts need JUCE's typeface list
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "quorvane-artgen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& picture : artgen::allPictures())
    {
        juce::MemoryOutputStream png;
        if (! juce::PNGImageFormat().writeImageToStream(picture.draw(), png) || ! writeFile(folder.getChildFile(picture.fileName), png.getMemoryBlock()))
        {
            std::cerr << "quorvane-artgen: cannot write " << picture.fileName << "\n";
            return 1;
        }
    }
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat jpegFormat;
    jpegFormat.setQuality(artgen::kFacePhotoQuality);
    if (! jpegFormat.writeImageToStream(artgen::drawFacePhoto(), jpeg)
        || ! writeFile(folder.getChildFile(artgen::kFacePhotoFileName), jpeg.getMemoryBlock()))
    {
        std::cerr << "quorvane-artgen: cannot write " << artgen::kFacePhotoFileName << "\n";
        return 1;
    }
    return 0;
}
