#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// The OAuth pair. Never logged or shown.
struct Tokens
{
    juce::String accessToken;
    juce::String refreshToken; // may be empty
    juce::int64 expiresAt = 0; // ms since 1970-01-01 UTC
};
} // namespace t3k::ui
