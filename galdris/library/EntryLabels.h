#pragma once

#include "galdris/library/LibraryEntry.h"

#include <string>

namespace galdris
{
// The texts a tray row and a gear chip show for a library entry. UTF-8 in, UTF-8 out.

// The human label of a gear type: the known types from a fixed table, any other one in title
// case with "_" read as a space; empty for an empty type.
std::string gearTypeLabel(const std::string& gearType);

// The embedded name, else the file name without its last extension.
std::string entryDisplayName(const LibraryEntry& entry);

// Pack (with showPack), gear and tone type, joined by "  ·  "; empty when none is there.
std::string entryDetailLine(const LibraryEntry& entry, bool showPack);

// The format, then two spaces and the trained rate in kHz when the entry states one.
std::string entryInfoLine(const LibraryEntry& entry);

// A rate in Hz as kHz with at most one decimal and no trailing zero: 44100 -> "44.1",
// 48000 -> "48". Written without the locale, which a host may set to a decimal comma.
std::string kiloHertzText(double sampleRate);
} // namespace galdris
