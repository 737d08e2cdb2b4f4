#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// Opens an address in the user's default browser or mail program: https, loopback http and
// mailto only. Returns false when the address is not one of those or nothing could be started.
// JUCE's launchInDefaultBrowser hands the address to /bin/sh unescaped and never reaps the
// child; this runs xdg-open (found on PATH) directly, the address its one argument.
bool openUrl(const juce::String& address);

// Test seam: replaces what starts the browser, after the address check (an empty function puts
// xdg-open back). Returns the previous opener.
using UrlOpener = std::function<bool(const juce::String& address)>;
UrlOpener setUrlOpener(UrlOpener opener);
} // namespace platform
