#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quorvane_test
{
// Runs the message loop (this thread must be the message thread) until pred holds or
// timeoutMs has passed; returns pred's last value.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! pred())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return pred();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
} // namespace quorvane_test
