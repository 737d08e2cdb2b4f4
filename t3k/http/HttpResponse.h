#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// What the transport hands back; a transport failure is status 0 with an empty body.
struct HttpResponse
{
    int status = 0;
    juce::String body;
    int elapsedMs = 0; // from the start of the job to the end of reading
};
} // namespace t3k::ui
