/*
 * Builds the path and query of a tone list request. The stream picks the last path segment and
 * also which filters are sent: the search stream takes the full set, the others only the text and
 * a gear filter.
 */
#include "t3k/records/ToneQuery.h"

#include "t3k/http/PercentEncoding.h"

namespace t3k::ui
{
juce::String streamName(int stream)
{
    switch (stream)
    {
        case 1: return "downloaded";
        case 2: return "favorited";
        case 3: return "created";
        default: return "search";
    }
}

// An unknown number gives an empty name, which makes toneListQuery leave out the sort.
juce::String sortName(int sort)
{
    switch (sort)
    {
        case 0: return "best-match";
        case 1: return "trending";
        case 2: return "downloads-all-time";
        case 3: return "newest";
        case 4: return "oldest";
        default: return {};
    }
}

namespace
{
// Items are encoded before joining, so a comma inside a creator cannot pass for the separator:
// "a,b" and "c" give "a%2Cb,c".
juce::String encodedList(const std::vector<juce::String>& items, const char* separator)
{
    juce::StringArray encoded;
    for (const auto& item : items)
        encoded.add(percentEncode(item));
    return encoded.joinIntoString(separator);
}
} // namespace

juce::String toneListQuery(const ToneQuery& query, int page, int architecture)
{
    juce::StringArray pairs;
    // Writes both sides as they are, so values that need encoding must arrive encoded.
    const auto add = [&pairs](const juce::String& key, const juce::String& value) { pairs.add(key + "=" + value); };
    add("page", juce::String(page));
    add("page_size", "20");
    const auto path = "/api/v1/tones/" + streamName(query.stream);

    // Trimmed first, so text of spaces alone sends no query.
    const auto text = percentEncode(query.text.trim());
    if (text.isNotEmpty())
        add("query", text);
    const auto gears = percentEncode(query.gears);

    if (query.stream == 0)
    {
        if (query.sort.has_value() && sortName(*query.sort).isNotEmpty())
            add("sort", sortName(*query.sort));
        if (gears.isNotEmpty())
            add("gears", gears);
        if (query.format.isNotEmpty())
            add("format", query.format);
        if (! query.tags.empty())
            add("tags", encodedList(query.tags, "_"));
        if (! query.makes.empty())
            add("makes", encodedList(query.makes, "_"));
        if (! query.creators.empty())
            add("creators", encodedList(query.creators, ","));
        // The gears test compares the whole string, so a longer list that merely contains "cab"
        // still sends the flag.
        if (query.calibrated && query.gears != "cab" && query.gears != "space" && query.format != "ir")
            add("calibrated", "true");
        if (query.verified)
            add("verified", "true");
        // 0 is a real value here and is sent; only negatives are left out.
        if (architecture >= 0)
            add("architecture", juce::String(architecture));
    }
    else if (gears.isNotEmpty())
        add("gear", gears);

    // Page 2 of stream 0 with text " blues amp " and sort 3 gives
    // "/api/v1/tones/search?page=2&page_size=20&query=blues%20amp&sort=newest" when nothing else
    // is set.
    return path + "?" + pairs.joinIntoString("&");
}
} // namespace t3k::ui
