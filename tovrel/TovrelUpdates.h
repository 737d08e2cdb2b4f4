#pragma once

#include "tovrel/UpdateInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tovrel
{
// Whether a newer version of the product exists: the maker's versions document is read in the
// background at most once a day, what it said is kept in "update_check.json" (with the user's
// snooze), and an available update reaches a callback on the message thread. Every failure is
// silent: no result means no chip. Never runs inside plug-in validators.
class TovrelUpdates
{
public:
    static constexpr juce::int64 freshSeconds = 86400;   // a download this recent is used as it is
    static constexpr juce::int64 retrySeconds = 3600;    // a failing host is tried again after this
    static constexpr juce::int64 snoozeSeconds = 604800; // "Remind me in 7 days"
    static constexpr int timeoutMs = 5000;
    static constexpr int maxRedirects = 2;
    static constexpr juce::int64 maxDocumentBytes = 262144;
    static constexpr int chunkBytes = 8192;
    static constexpr const char* cacheFileName = "update_check.json";

    TovrelUpdates(juce::String productId, juce::String currentVersion);

    // Message thread. True only when a download was scheduled. onResult runs at most once,
    // later, on the message thread, and only with an available update (from the cache at once,
    // or after the download).
    bool startAsync(std::function<void(UpdateInfo)> onResult) const;

    // No reminder about this version for seven days.
    void snooze(const juce::String& offeredVersion) const;

    // Job thread. The document as a JSON object, or void on any failure or a stop request.
    // A url beginning with "/" names a local file.
    static juce::var fetch(const juce::String& url);

    // TOVREL_UPDATE_CACHE (an absolute path), else "Tovrel/update_check.json" in the roaming
    // application-data folder; an empty File when there is nowhere to keep it.
    static juce::File cacheFile();
    static juce::var readCache(const juce::File& file); // always an object
    static bool writeCache(const juce::File& file, const juce::var& cache);
    static bool shouldFetch(const juce::var& cache, juce::int64 now);
    static UpdateInfo infoFromCache(const juce::var& cache, const juce::String& productId,
                                    const juce::String& currentVersion, juce::int64 now);
    // Dotted parts, each its leading decimal digits (none gives 0; a long run saturates at
    // the largest int).
    static std::vector<int> parseVersion(const juce::String& text);
    static juce::int64 nowSeconds();
    static void postToMessageThread(std::function<void()> fn);

    // The validator rule on an executable's path or file name, any case.
    static bool isValidatorExecutable(const juce::String& path);
    // The address used when TOVREL_VERSIONS_URL is not set: the build's, empty unless given.
    static juce::String defaultVersionsUrl();

    // Test seam: the executable path the validator rule looks at (empty: the process's own).
    static void setExecutablePathForTesting(const juce::String& path);

private:
    juce::String productId;
    juce::String currentVersion;
};
} // namespace tovrel
