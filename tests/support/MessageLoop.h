#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace quorvane_test
{
// Runs the message loop in short slices until the condition holds or capMs milliseconds have
// passed, and says whether it held. The cap is generous, for a machine loaded by a whole suite
// under a sanitizer; a condition that holds returns at once.
template <typename Condition>
bool pumpUntil(Condition condition, int capMs = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

// The same wait for any thread, without running the message loop (which only the message
// thread may run): sleeps in short steps until the condition holds or capMs have passed.
template <typename Condition>
bool sleepUntil(Condition condition, int capMs = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        juce::Thread::sleep(2);
    }
    return true;
}
} // namespace quorvane_test
