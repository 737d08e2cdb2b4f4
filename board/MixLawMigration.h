#pragma once

#include <juce_core/juce_core.h>

// States saved before the Selm mix changed its law store twice the value the same setting
// has now: halves the listed PARAM values of a state without "mixLawV2", then marks it.
void migrateMixLaw(juce::XmlElement& root, const juce::StringArray& ids);
