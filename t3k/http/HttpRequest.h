#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// One request of the TONE3000 client, moved into the transport.
struct HttpRequest
{
    juce::URL url;                 // full address, query already in it (make it with createWithoutParsing)
    juce::String method = "GET";   // sent as is
    juce::StringPairArray headers; // keys compared without regard to case, in insertion order
    juce::String body;             // sent as its UTF-8 bytes when not empty
    juce::String contentType;      // the one "Content-Type" header when not empty
    int timeoutMs = 15000;
    // The configured service this address belongs to, when it came from one of its replies
    // (a download link): empty means the address is its own origin.
    juce::String origin;
};
} // namespace t3k::ui
