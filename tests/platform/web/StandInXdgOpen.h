#pragma once

// A stand-in xdg-open first on PATH that writes its argument count and arguments, one a line,
// to a file, for the tests of what opens the browser and the file browser.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace platform_test
{
class StandInXdgOpen : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("xdg-open");
        ASSERT_TRUE(folder.createDirectory());
        log = folder.getChildFile("arguments.txt");
        marker = folder.getChildFile("injected");
        const auto script = folder.getChildFile("xdg-open");
        ASSERT_TRUE(script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + log.getFullPathName()
                                           + ".part\"\nmv \"" + log.getFullPathName() + ".part\" \""
                                           + log.getFullPathName() + "\"\n",
                                           false, false, "\n"));
        chmod(script.getFullPathName().toRawUTF8(), 0755);
        oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
        setenv("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // What the stand-in was given, once it has written it (empty after 5 s without).
    juce::String waitForArguments() const
    {
        for (int waited = 0; waited < 5000 && ! log.existsAsFile(); waited += 10)
            juce::Thread::sleep(10);
        return log.loadFileAsString();
    }

    juce::File folder, log, marker;
    juce::String oldPath;
};
} // namespace platform_test
