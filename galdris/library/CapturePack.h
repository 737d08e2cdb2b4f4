#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace galdris
{
// What unpacking a capture pack wrote: a plain value.
struct PackUnpack
{
    juce::Array<juce::File> files; // every file written into the destination, in entry order
    juce::String error;            // empty on success, else the sentence of what stopped it
};

// The bounds a pack is held to before anything of it is extracted.
struct PackLimits
{
    std::int64_t maxZipBytes = 536870912;    // the archive itself
    int maxEntries = 2000;                   // entries in its directory
    std::int64_t maxEntryBytes = 268435456;  // one entry, uncompressed; larger ones are skipped
    std::int64_t maxTotalBytes = 2147483648; // every kept entry together, as declared
};

// Extracts the pack's importable entries flat into the destination folder (created here once
// the archive passes its checks). An entry whose data is not exactly its declared size leaves
// nothing; each file is written under a hidden name and renamed into place. Caller's thread.
PackUnpack unpackCapturePack(const juce::File& zip, const juce::File& destination,
                             const PackLimits& limits = {});
} // namespace galdris
