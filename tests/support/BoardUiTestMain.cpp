#include "tests/support/TempHome.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // HOME first: JUCE resolves "~" and the application-data folder from it. The editor's
    // neighbours must not reach the network or a real library.
    quorvane_test::useTemporaryHome();
    const auto& home = quorvane_test::temporaryHome();
    setenv("TOVREL_NO_UPDATE_CHECK", "1", 1);
    setenv("TOVREL_GALDRIS_LIBRARY", (home + "/Captures").c_str(), 1);
    setenv("TOVREL_GALDRIS_PRESETS", (home + "/Presets.xml").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);

    const juce::ScopedJuceInitialiser_GUI juce; // this thread becomes the message thread
    return RUN_ALL_TESTS();
}
