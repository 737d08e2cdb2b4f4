#include "tests/support/NoProxy.h"
#include "tests/support/TempHome.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // HOME first: JUCE resolves "~" and the application-data folder from it.
    quorvane_test::useTemporaryHome();
    quorvane_test::clearProxyVariables();
    // No update check reaches the network; the tests that need one clear this.
    setenv("TOVREL_NO_UPDATE_CHECK", "1", 1);
    testing::InitGoogleTest(&argc, argv);

    // The GUI initialiser makes this thread the message thread; no display is opened
    // unless a test opens a window.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
