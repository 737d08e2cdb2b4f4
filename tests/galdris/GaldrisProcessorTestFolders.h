#pragma once

#include "tests/support/TempHome.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace galdris_test
{
// Points the amp-capture processor's library and presets at fresh folders inside this
// process's temporary HOME, so a construction never meets a real library.
struct TemporaryGaldrisFolders
{
    TemporaryGaldrisFolders()
        : base(juce::File(quorvane_test::temporaryHome()).getChildFile("galdris-" + juce::Uuid().toString())),
          library(base.getChildFile("Captures")),
          presetsFile(base.getChildFile("presets").getChildFile("Presets.xml"))
    {
        base.createDirectory();
        setenv("TOVREL_GALDRIS_LIBRARY", library.getFullPathName().toRawUTF8(), 1);
        setenv("TOVREL_GALDRIS_PRESETS", presetsFile.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryGaldrisFolders()
    {
        unsetenv("TOVREL_GALDRIS_LIBRARY");
        unsetenv("TOVREL_GALDRIS_PRESETS");
        base.deleteRecursively();
    }

    juce::File base;
    juce::File library;
    juce::File presetsFile;
};
} // namespace galdris_test
