#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// What the sign-in redirect said.
struct CallbackResult
{
    enum Kind
    {
        codeReceived = 0,
        cancelled = 1,
        failed = 2
    };

    int kind = failed;
    juce::String code;  // as received, also in the other kinds when present (secret)
    juce::String error; // when kind is failed
};

// "a=b&c=d" (one leading "?" skipped): "+" is a space, then percent escapes are decoded; keys
// are compared without regard to case and a later repeat wins.
juce::StringPairArray parseQuery(const juce::String& query);

// The redirect's query read against the sign-in's state; the state is checked first, so a cancel
// or an error with a wrong or missing state is a mismatch.
CallbackResult parseCallback(const juce::String& query, const juce::String& expectedState);
} // namespace t3k::ui
