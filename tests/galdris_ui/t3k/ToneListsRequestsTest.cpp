/*
 * Runs ToneLists against a loopback server and checks which requests it sends, in what number, and
 * what it does with the replies. A test scripts replies, sets scope (view, slot kind, search
 * text), starts a load with reloadStream or selectChip, then pumps until the list has settled. The
 * server's request log grows for the whole test, so counts include earlier lists. Replies scripted
 * with a final true are held until release(), which makes late answers reproducible. Where nothing
 * should happen, the test pumps for a fixed time before checking.
 */
#include "tests/galdris_ui/t3k/ToneListsSupport.h"

namespace
{
using namespace tone_lists_test;
using quorvane_test::pumpUntil;

const std::string base = "/api/v1/tones/";

// One scope and chip, with the requests they should cause. Browsing for a capture slot expects
// two, one per format; the other cases expect one.
struct PathCase
{
    const char* name;
    int view;
    bool capturesSlot;
    std::string key;
    juce::String search;
    std::vector<std::string> expected; // sorted
};

TEST_F(ToneListsTest, EachChipAsksForItsStreamsFirstPage)
{
    const std::vector<PathCase> cases {
        { "downloaded", 1, true, "down", {}, { base + "downloaded?page=1&page_size=20" } },
        { "favourites", 1, true, "fav", {}, { base + "favorited?page=1&page_size=20" } },
        { "created", 1, true, "created", {}, { base + "created?page=1&page_size=20" } },
        { "created on a cabinet slot", 1, false, "created", {}, { base + "created?page=1&page_size=20" } },
        { "all", 2, true, "all", {},
          { base + "search?page=1&page_size=20&format=aida-x", base + "search?page=1&page_size=20&format=nam&architecture=2" } },
        { "amp", 2, true, "amp", {},
          { base + "search?page=1&page_size=20&gears=amp&format=aida-x",
            base + "search?page=1&page_size=20&gears=amp&format=nam&architecture=2" } },
        { "a cabinet slot", 2, false, "amp", {}, { base + "search?page=1&page_size=20&format=ir" } },
        { "a search", 2, true, "all", " fuzz face ",
          { base + "search?page=1&page_size=20&query=fuzz%20face&format=aida-x",
            base + "search?page=1&page_size=20&query=fuzz%20face&format=nam&architecture=2" } },
    };
    // Empty single-page replies keep the list from asking for anything further, so only first
    // pages are logged.
    server.on("/api/v1/tones/downloaded", reply(200, pageJson({}, 0, 1)));
    server.on("/api/v1/tones/favorited", reply(200, pageJson({}, 0, 1)));
    server.on("/api/v1/tones/created", reply(200, pageJson({}, 0, 1)));
    server.on("/api/v1/tones/search", reply(200, pageJson({}, 0, 1)));
    // How many requests the earlier cases left in the log; each case looks only at what comes
    // after.
    size_t before = 0;
    for (const auto& c : cases)
    {
        makeLists();
        scope = { c.view, c.capturesSlot, c.search };
        // selectChip refuses the chip that is already current, so a view's default key has to be
        // loaded with reloadStream instead.
        const bool defaultKey = c.key == (c.view == 1 ? "down" : "all");
        if (defaultKey)
            lists->reloadStream();
        else
            EXPECT_TRUE(lists->selectChip(c.key)) << c.name;
        ASSERT_TRUE(waitForTargets(before + c.expected.size())) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return settled(); })) << c.name;
        auto targets = listTargets();
        std::vector<std::string> sent(targets.begin() + (long) before, targets.end());
        // The two browse streams are asked for independently and may arrive in either order.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, c.expected) << c.name;
        before = targets.size();
    }
}

TEST_F(ToneListsTest, TheCurrentChipSendsNothing)
{
    server.on("/api/v1/tones/search", reply(200, pageJson(tonesFrom(1, 2, "nam"), 2, 1)));
    scope = { 2, true, {} };
    lists->reloadStream();
    ASSERT_TRUE(waitForTargets(2));
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    const int generation = lists->getGeneration();

    EXPECT_FALSE(lists->selectChip("all"));
    // Changing the scope alone starts nothing. "down" is already the current key of view 1, so
    // selecting it is refused as well.
    scope.view = 1;
    EXPECT_FALSE(lists->selectChip("down"));
    // Leaves time for a stray request to arrive; the log must still hold just the two from the
    // first load.
    juce::Thread::sleep(150);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(listTargets().size(), 2u);
    EXPECT_EQ(lists->getGeneration(), generation);
    EXPECT_EQ(lists->mineKey(), "down");
    EXPECT_EQ(lists->browseKey(), "all");
}

// The old stream's pages (tones 1…) are held; the new query's answer tones 100… at once.
void scriptHeldAndFresh(quorvane_test::LoopbackHttpServer& server, const std::string& newQuery)
{
    // The bare path answers any query without a reply of its own, so the old stream's requests are
    // held while the two full targets below answer at once.
    server.on("/api/v1/tones/search", reply(200, pageJson(tonesFrom(1, 5, "nam"), 5, 1), true));
    server.on("/api/v1/tones/search?" + newQuery + "&format=nam&architecture=2", reply(200, pageJson(tonesFrom(100, 3, "nam"), 3, 1)));
    server.on("/api/v1/tones/search?" + newQuery + "&format=aida-x", reply(200, pageJson({}, 0, 1)));
}

TEST_F(ToneListsTest, RepliesHeldPastAChipChangeChangeNothing)
{
    scriptHeldAndFresh(server, "page=1&page_size=20&gears=amp");
    scope = { 2, true, {} };
    lists->reloadStream();
    // Both old requests must be at the server before the chip changes, or no late reply would be
    // left to test.
    ASSERT_TRUE(waitForTargets(2));
    ASSERT_TRUE(lists->selectChip("amp"));
    // Three rows can only come from the new query, as the held reply has five tones.
    ASSERT_TRUE(pumpUntil([&] { return settled() && lists->tones().size() == 3; }));
    server.release();
    pumpUntil([] { return false; }, 300); // the released replies come back and are dropped
    EXPECT_EQ(shownIds(), std::vector<int>({ 100, 101, 102 }));
    EXPECT_TRUE(settled());
}

TEST_F(ToneListsTest, RepliesHeldPastANewSearchChangeNothing)
{
    scriptHeldAndFresh(server, "page=1&page_size=20&query=fuzz");
    scope = { 2, true, {} };
    lists->reloadStream();
    ASSERT_TRUE(waitForTargets(2));
    // The leading blank is trimmed, so the request matches the scripted query=fuzz.
    scope.searchText = " fuzz";
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return settled() && lists->tones().size() == 3; }));
    server.release();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(shownIds(), std::vector<int>({ 100, 101, 102 }));
    EXPECT_TRUE(settled());
}

TEST_F(ToneListsTest, AFailedPageLeavesANoteAndKeepsTheRows)
{
    // Eight rows are above the six at which refilling stops, so page 2 is not asked for until the
    // test does it.
    server.on("/api/v1/tones/downloaded?page=1&page_size=20", reply(200, pageJson(tonesFrom(1, 8, "nam"), 16, 2)));
    server.on("/api/v1/tones/downloaded?page=2&page_size=20", reply(500, "{}"));
    scope = { 1, true, {} };
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return lists->tones().size() == 8 && settled(); }));
    EXPECT_TRUE(note.isEmpty());

    lists->loadStream(2);
    EXPECT_TRUE(lists->isLoading());
    ASSERT_TRUE(pumpUntil([&] { return note.isNotEmpty(); }));
    EXPECT_EQ(note, "TONE3000 did not answer (listTones failed: 500).");
    EXPECT_EQ(lists->tones().size(), 8u);
    // The page number advances only with a good reply: after the failure it is still 1, so the
    // same page can be asked for again.
    EXPECT_EQ(lists->getPage(), 1);
    EXPECT_EQ(lists->getTotalPages(), 2);
    EXPECT_FALSE(lists->isLoading());
}

TEST_F(ToneListsTest, MyListOfACaptureSlotDropsCabinetsAndRefillsToSixRows)
{
    // Cabinets are dropped after the reply arrives, so a page may add few rows and the list reads
    // on until it has six. Here the pages leave 2, then 4, then 7 rows, and page 4 stays unread.
    const std::string page = "/api/v1/tones/downloaded?page=";
    std::vector<std::string> first = tonesFrom(1, 2, "nam");
    for (const auto& t : tonesFrom(10, 5, "ir"))
        first.push_back(t);
    // Upper-case formats check that the comparison ignores case: "IR" is dropped and "AIDA-X" kept
    // on a capture slot.
    std::vector<std::string> second = tonesFrom(20, 3, "IR");
    second.push_back(toneJson(30, "aida-x"));
    second.push_back(toneJson(31, "AIDA-X"));
    server.on(page + "1&page_size=20", reply(200, pageJson(first, 40, 4)));
    server.on(page + "2&page_size=20", reply(200, pageJson(second, 40, 4)));
    server.on(page + "3&page_size=20", reply(200, pageJson(tonesFrom(40, 3, "nam"), 40, 4)));
    server.on(page + "4&page_size=20", reply(200, pageJson(tonesFrom(50, 3, "nam"), 40, 4)));
    scope = { 1, true, {} };
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return lists->getPage() == 3 && settled(); }));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(shownIds(), std::vector<int>({ 1, 2, 30, 31, 40, 41, 42 }));
    EXPECT_EQ(listTargets(), std::vector<std::string>({ page + "1&page_size=20", page + "2&page_size=20", page + "3&page_size=20" }))
        << "six rows reached: page 4 waits for the scroll";

    // A cabinet slot keeps only the impulse responses, and reads up to the last page for them.
    const std::string favourites = "/api/v1/tones/favorited?page=";
    // Each page holds one impulse response, so the list ends with two rows: below six, but page 2
    // is the last.
    server.on(favourites + "1&page_size=20", reply(200, pageJson({ toneJson(60, "ir"), toneJson(61, "nam") }, 4, 2)));
    server.on(favourites + "2&page_size=20", reply(200, pageJson({ toneJson(62, "aida-x"), toneJson(63, "ir") }, 4, 2)));
    makeLists();
    scope = { 1, false, {} };
    ASSERT_TRUE(lists->selectChip("fav"));
    ASSERT_TRUE(pumpUntil([&] { return lists->getPage() == 2 && settled(); }));
    pumpUntil([] { return false; }, 150);
    EXPECT_EQ(shownIds(), std::vector<int>({ 60, 63 }));
    // Three requests from the first list plus these two; the server's log carries over to the new
    // list.
    EXPECT_EQ(listTargets().size(), 5u);
}

TEST_F(ToneListsTest, ScrollingNearTheEndAsksForTheNextPageOnce)
{
    const std::string page = "/api/v1/tones/downloaded?page=";
    server.on(page + "1&page_size=20", reply(200, pageJson(tonesFrom(1, 20, "nam"), 60, 3)));
    server.on(page + "2&page_size=20", reply(200, pageJson(tonesFrom(21, 20, "nam"), 60, 3), true));
    scope = { 1, true, {} };
    lists->reloadStream();
    EXPECT_TRUE(lists->isLoading());
    // Row 19 would be near the end of the expected page, but the first page is still on its way,
    // so the call must have no effect.
    lists->rowShown(19);
    ASSERT_TRUE(pumpUntil([&] { return lists->tones().size() == 20 && settled(); }));
    EXPECT_EQ(listTargets().size(), 1u) << "no second request while the first stream loads";

    lists->rowShown(16);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(listTargets().size(), 1u) << "four rows from the end";
    // Row 17 of 20 is the first that asks for more. The two calls after it fall into the same load
    // and must not add requests; the held page 2 keeps that load open.
    lists->rowShown(17);
    lists->rowShown(18);
    lists->rowShown(19);
    EXPECT_TRUE(lists->isLoading());
    ASSERT_TRUE(waitForTargets(2));
    pumpUntil([] { return false; }, 150);
    EXPECT_EQ(listTargets(), std::vector<std::string>({ page + "1&page_size=20", page + "2&page_size=20" }));
    server.release();
    ASSERT_TRUE(pumpUntil([&] { return lists->tones().size() == 40 && settled(); }));
    EXPECT_EQ(lists->getPage(), 2);
}

TEST_F(ToneListsTest, AScrollCallOfAnOlderReloadIsDropped)
{
    // Scripted without a query, so a request for page 2 would be answered too and would show in
    // the log.
    server.on("/api/v1/tones/downloaded", reply(200, pageJson(tonesFrom(1, 20, "nam"), 60, 3)));
    scope = { 1, true, {} };
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return lists->tones().size() == 20 && settled(); }));
    lists->rowShown(19); // its call is queued behind the reload below
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return listTargets().size() >= 2 && settled(); }));
    pumpUntil([] { return false; }, 150);
    // Two reloads, both for page 1. A page=2 entry here would come from the older scroll call.
    EXPECT_EQ(listTargets(), std::vector<std::string>(2, "/api/v1/tones/downloaded?page=1&page_size=20"));
}

TEST_F(ToneListsTest, TheSecondStreamPagesOnByItself)
{
    const std::string nam = "/api/v1/tones/search?page=1&page_size=20&format=nam&architecture=2";
    server.on(nam, reply(200, pageJson(tonesFrom(1, 20, "nam"), 100, 5)));
    // Ten tones on each of three pages, with ids starting at 100, 200 and 300, which makes up the
    // claimed total of 30.
    for (int p = 1; p <= 3; ++p)
        server.on("/api/v1/tones/search?page=" + std::to_string(p) + "&page_size=20&format=aida-x",
                  reply(200, pageJson(tonesFrom(100 * p, 10, "aida-x"), 30, 3)));
    scope = { 2, true, {} };
    lists->reloadStream();
    // One request for the first stream and three for the second, though no row was reported as
    // shown.
    ASSERT_TRUE(pumpUntil([&] { return listTargets().size() == 4 && settled(); }));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(sortedTargets(), std::vector<std::string>({ "/api/v1/tones/search?page=1&page_size=20&format=aida-x",
                                                           nam,
                                                           "/api/v1/tones/search?page=2&page_size=20&format=aida-x",
                                                           "/api/v1/tones/search?page=3&page_size=20&format=aida-x" }));
    ASSERT_EQ(lists->getStreams().size(), 2u);
    EXPECT_EQ(lists->getStreams()[1].page, 3);
    EXPECT_EQ(lists->getStreams()[1].tones.size(), 30u);
    EXPECT_EQ(lists->getPage(), 1) << "the first stream waits for the scroll";
    // First stream: keys j/100 up to 0.19; second: j/30, so its tones 0…5 show.
    EXPECT_EQ(lists->tones().size(), 26u);
}

TEST_F(ToneListsTest, AListDestroyedWithRepliesHeldIgnoresThemLater)
{
    server.on("/api/v1/tones/search", reply(200, pageJson(tonesFrom(1, 5, "nam"), 5, 1), true));
    scope = { 2, true, {} };
    lists->reloadStream();
    // The requests have to be at the server before the list goes, so that their replies outlive
    // it.
    ASSERT_TRUE(waitForTargets(2));
    lists->rowShown(0);
    lists.reset();
    server.release();
    pumpUntil([] { return false; }, 300);
    // There is no list left to inspect; the test passes by getting here after the late replies
    // were delivered.
    SUCCEED();
}
} // namespace
