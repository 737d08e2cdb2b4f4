#pragma once

#include "galdris/library/LibraryEntry.h"

#include <string>
#include <vector>

namespace galdris_test
{
// A large in-memory library for the search: every 3rd entry by "Brisk", every 5th a "Duo Verb",
// every 7th in one of eleven packs, every 4th loaded at one of 97 times, half of them amps.
inline std::vector<galdris::LibraryEntry> searchEntries(int count)
{
    std::vector<galdris::LibraryEntry> list;
    for (int i = 0; i < count; ++i)
    {
        galdris::LibraryEntry e;
        e.fileName = "Capture " + std::to_string(i) + ".nam";
        e.format = "NAM";
        e.embeddedName = "Capture number " + std::to_string(i);
        e.gearMake = i % 3 == 0 ? "Brisk" : "Other";
        e.gearModel = i % 5 == 0 ? "Duo Verb" : "Plain";
        e.gearType = i % 2 == 0 ? "amp" : "full_rig";
        e.toneType = "crunch";
        e.pack = i % 7 == 0 ? "Pack " + std::to_string(i % 11) : "";
        e.lastLoadedAt = i % 4 == 0 ? 1000 + i % 97 : 0;
        e.source.toneTitle = "Tone " + std::to_string(i); // never searched
        list.push_back(std::move(e));
    }
    return list;
}
} // namespace galdris_test
