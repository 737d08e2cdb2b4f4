#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// The signed-in user or a tone's creator.
struct User
{
    juce::String id;
    juce::String username;
    juce::String displayName;
    bool isVerified = false;
    juce::String avatarUrl;
};

// A missing or non-object input gives an empty record.
User readUser(const juce::var& object);
} // namespace t3k::ui
