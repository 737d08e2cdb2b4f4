/*
 * Converts an old saved state in place, so 0.8 becomes 0.4; an empty id list returns before the
 * mark is set, leaving the state open to a later call.
 */
#include "board/MixLawMigration.h"

void migrateMixLaw(juce::XmlElement& root, const juce::StringArray& ids)
{
    if (ids.isEmpty() || root.hasAttribute("mixLawV2"))
        return;

    for (auto* param : root.getChildWithTagNameIterator("PARAM"))
        if (ids.contains(param->getStringAttribute("id")))
        {
            const auto value = static_cast<float>(param->getDoubleAttribute("value", 0.0));
            param->setAttribute("value", static_cast<double>(value * 0.5f));
        }
    root.setAttribute("mixLawV2", "2");
}
