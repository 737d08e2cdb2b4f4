#pragma once

#include "galdris/t3k/StreamSpec.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace galdris::t3k
{
// How the panel reads the catalogue's format and gear codes. Any thread.

// 1 for a capture format ("nam", "aida-x"), 2 for "ir", 0 otherwise; in any letter case.
int formatKind(const std::string& format);

// namValue for "nam"; irValue for "ir" when it is 0 or more, else otherValue; otherValue for the rest.
int pickByFormat(const std::string& format, int namValue, int otherValue, int irValue);

// The streams a slot lists: a capture slot the NAM (architecture 2) and AIDA-X ones of the gear
// key (none for "" or "all"), a cabinet slot the impulse responses.
std::vector<StreamSpec> formatsForSlot(bool capturesSlot, const std::string& key);

// The gear code as the panel prints it: "amp-cab" is "AMP + CAB", an unknown code upper case
// with its dashes as spaces.
juce::String gearLabel(const juce::String& gear);
} // namespace galdris::t3k
