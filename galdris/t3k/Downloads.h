#pragma once

#include "galdris/library/ImportResult.h"
#include "galdris/library/Library.h"
#include "galdris/library/SourceInfo.h"
#include "t3k/records/Model.h"
#include "t3k/records/Tone.h"

#include <juce_core/juce_core.h>

#include <filesystem>

namespace galdris::t3k
{
// What a model download gave.
struct DownloadResult
{
    bool ok = false;         // bytes received with a 2xx status
    int status = 0;          // the HTTP status
    juce::MemoryBlock bytes; // the body
    juce::String error;      // the sentence for the user when not ok
};

inline constexpr int downloadTimeoutMs = 30000;
inline constexpr int downloadRedirects = 5;
inline constexpr int downloadChunkBytes = 65536;
inline constexpr const char* downloadFolderName = "t3k_download";
inline constexpr int maxDownloadNameBytes = 200;

// The most a download may hold: the model loader's own limit, as the whole file is kept in memory.
juce::int64 downloadLimit();
// Tests lower it; a negative value restores the loader's limit.
void setDownloadLimitForTesting(juce::int64 bytes);

// Whether a request to url may carry the user's bearer token: only to the service's own scheme,
// host and port, or to a host the build names in QUORVANE_T3K_TOKEN_HOSTS.
bool sendsTokenTo(const juce::String& url, const juce::String& service);

// The body of a GET of url, with "Authorization: Bearer <token>" when token is not empty and
// sendsTokenTo allows it. An address the project rule refuses is not asked at all. A cut-off
// transfer is a failure, never a shorter file. Blocking; inside a tovrel::WorkerPool job the
// pool's stop ends it.
DownloadResult downloadBytes(const juce::String& url, const juce::String& token, const juce::String& service);

// The library file name for a model: its legal, trimmed name with the extension of its address
// (".nam" unless ".wav", ".aidax" or ".json"), at most maxDownloadNameBytes bytes of UTF-8.
juce::String downloadFileName(const juce::String& modelName, const juce::String& modelUrl);

// A folder of its own for one download inside parent/"t3k_download"; empty when none could be made.
std::filesystem::path makeStagingFolder(const std::filesystem::path& libraryParent);

// Writes the body to folder/fileName, imports it into the library under pack and deletes the
// written file whatever the import gave.
ImportResult storeDownload(const Library& library, const DownloadResult& result, const juce::String& fileName,
                           const juce::String& pack, const std::filesystem::path& folder);

// The source record of a model of a tone.
SourceInfo toneMetadata(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model);
} // namespace galdris::t3k
