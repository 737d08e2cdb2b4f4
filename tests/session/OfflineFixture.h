#pragma once

#include "tests/support/ToolProcess.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace session_test
{
// Writes the project's offline TONE3000 fixture into folder with its own tool, as a screenshot
// run does; a failure says how the tool ended and what it printed.
inline ::testing::AssertionResult writeOfflineFixture(const juce::File& folder)
{
    const auto run = tool_process::run(tool_process::toolPath("quorvane-t3kfixture"), { folder.getFullPathName().toStdString() });
    if (run.status != 0)
        return ::testing::AssertionFailure() << "quorvane-t3kfixture " << folder.getFullPathName() << ": " << run.summary();
    return ::testing::AssertionSuccess();
}
} // namespace session_test
