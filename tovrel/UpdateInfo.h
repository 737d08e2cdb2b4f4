#pragma once

#include <juce_core/juce_core.h>

namespace tovrel
{
// What the update check learned about one product, handed by value to the chip.
struct UpdateInfo
{
    bool available = false; // the offered version is newer than the running one
    bool important = false; // the update ignores the snooze
    bool snoozed = false;   // the user asked to be reminded later about exactly this version
    juce::String version;
    juce::String url;
    juce::String notes; // where "what changed" is told; may be empty
};
} // namespace tovrel
