#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace t3k::ui
{
// What a list request asks for.
struct ToneQuery
{
    juce::String text;
    std::optional<int> sort; // 0…4 (sortName); absent = the service's order
    juce::String gears;      // already in the service's syntax
    juce::String format;     // sent unencoded
    std::vector<juce::String> tags;
    std::vector<juce::String> makes;
    std::vector<juce::String> creators;
    bool calibrated = false;
    bool verified = false;
    int stream = 0; // 0 search, 1 downloaded, 2 favorited, 3 created
};

juce::String streamName(int stream);
juce::String sortName(int sort);

// The list path with its query; architecture −1 for none.
juce::String toneListQuery(const ToneQuery& query, int page, int architecture);
} // namespace t3k::ui
