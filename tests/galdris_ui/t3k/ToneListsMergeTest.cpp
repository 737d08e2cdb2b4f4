#include "galdris_ui/t3k/ToneLists.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using galdris_ui::ToneLists;

// A stream of n tones numbered from first, with its paging.
ToneLists::Stream stream(int first, int n, int total, int page, int totalPages)
{
    ToneLists::Stream s;
    for (int i = 0; i < n; ++i)
    {
        t3k::ui::Tone tone;
        tone.id = first + i;
        s.tones.push_back(tone);
    }
    s.total = total;
    s.page = page;
    s.totalPages = totalPages;
    return s;
}

std::vector<int> ids(const std::vector<t3k::ui::Tone>& tones)
{
    std::vector<int> out;
    for (const auto& tone : tones)
        out.push_back(tone.id);
    return out;
}

TEST(ToneListsMerge, SecondaryTonesInterleaveByTheirShareOfTheTotal)
{
    // First: 20 of 40 (page 1 of 2, keys 0 … 0.475); second: all 10 of 10 (keys 0 … 0.9).
    const auto merged = ToneLists::mergeStreams({ stream(1, 20, 40, 1, 2), stream(101, 10, 10, 1, 1) });
    ASSERT_EQ(merged.size(), 25u);
    const auto order = ids(merged);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 101) << "equal keys keep the streams' order";
    EXPECT_EQ(order[2], 2);
    EXPECT_EQ(order[3], 3);
    EXPECT_EQ(order[4], 4);
    EXPECT_EQ(order[5], 5) << "key 0.1 of both: the first stream's first";
    EXPECT_EQ(order[6], 102);
    for (int held = 106; held <= 110; ++held)
        EXPECT_EQ(std::count(order.begin(), order.end(), held), 0) << "tone " << held << " waits";
    EXPECT_EQ(order.back(), 20);

    // Read to its end, the first stream lets every later tone through, still by key.
    const auto whole = ids(ToneLists::mergeStreams({ stream(1, 20, 40, 2, 2), stream(101, 10, 10, 1, 1) }));
    ASSERT_EQ(whole.size(), 30u);
    EXPECT_EQ(std::vector<int>(whole.end() - 5, whole.end()), std::vector<int>({ 106, 107, 108, 109, 110 }));
}

TEST(ToneListsMerge, AnEmptyFirstStreamHoldsTheOthersBackUntilItsLastPage)
{
    EXPECT_TRUE(ToneLists::mergeStreams({ stream(1, 0, 0, 1, 3), stream(101, 10, 10, 1, 1) }).empty());
    EXPECT_TRUE(ToneLists::mergeStreams({ stream(1, 0, 0, 0, 1), stream(101, 10, 10, 1, 1) }).empty())
        << "nothing received yet";
    EXPECT_EQ(ToneLists::mergeStreams({ stream(1, 0, 0, 3, 3), stream(101, 10, 10, 1, 1) }).size(), 10u);
    EXPECT_TRUE(ToneLists::mergeStreams({}).empty());
}

TEST(ToneListsMerge, ATotalOfZeroOrLessKeysEveryToneOne)
{
    for (const int total : { 0, -5 })
    {
        // First stream's tones all at 1.0: the limit is 1.0, so every secondary tone shows, before them.
        const auto order = ids(ToneLists::mergeStreams({ stream(1, 3, total, 1, 2), stream(101, 4, 4, 1, 1) }));
        EXPECT_EQ(order, std::vector<int>({ 101, 102, 103, 104, 1, 2, 3 })) << total;
        // A secondary stream without a total sorts after every tone of the first.
        const auto tied = ids(ToneLists::mergeStreams({ stream(1, 2, 2, 1, 1), stream(101, 2, total, 1, 1) }));
        EXPECT_EQ(tied, std::vector<int>({ 1, 2, 101, 102 })) << total;
    }
}
} // namespace
