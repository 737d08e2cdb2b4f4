/*
 * Runs ToneLists on a session that answers from files on disk, and checks that it stays on the
 * first page there. Setup writes the offline fixture, edits its browse replies to claim three
 * pages, points the environment variable at it and only then opens the session. With more pages
 * claimed, staying on page 1 is the list's own choice and not the lack of a next page.
 */
#include "tests/galdris_ui/t3k/ToneListsSupport.h"
#include "tests/session/OfflineFixture.h"

#include <cstdlib>

namespace
{
using namespace tone_lists_test;
using quorvane_test::pumpUntil;

// The offline fixture, with its browse replies claiming three pages each.
class ToneListsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = session_test::freshFolder("lists-fixture");
        ASSERT_TRUE(session_test::writeOfflineFixture(fixture));
        // One file for each of the two browse streams, so both claim more than they hold.
        for (const auto* name : { "trending.json", "search_aidax.json" })
        {
            auto page = juce::JSON::parse(fixture.getChildFile(name));
            ASSERT_TRUE(page.isObject()) << name;
            page.getDynamicObject()->setProperty("total_pages", 3);
            ASSERT_TRUE(fixture.getChildFile(name).replaceWithText(juce::JSON::toString(page)));
        }
        ::setenv(Session::fixtureVariable, fixture.getFullPathName().toRawUTF8(), 1);
        // Taken after the variable is set, as that tells the session where the fixture lies;
        // isFixture() confirms it below.
        session = Session::shared();
        session->open(session_test::freshFolder("lists-fixture-session"));
        ASSERT_TRUE(session->isFixture());
        lists = std::make_unique<galdris_ui::ToneLists>(session);
        lists->scope = [] { return galdris_ui::ToneLists::Scope { 2, true, {} }; };
    }

    void TearDown() override
    {
        // The list goes before the session it was built on, and the variable is cleared last so
        // later tests do not see it.
        lists.reset();
        session.reset();
        ::unsetenv(Session::fixtureVariable);
    }

    juce::File fixture;
    std::shared_ptr<Session> session;
    std::unique_ptr<galdris_ui::ToneLists> lists;
};

TEST_F(ToneListsFixture, NeitherScrollingNorTheSecondStreamAsksForMorePages)
{
    lists->reloadStream();
    ASSERT_TRUE(pumpUntil([&] { return lists->getStreams().size() == 2 && lists->getStreams()[1].page == 1 && ! lists->isLoading(); }));
    ASSERT_EQ(lists->getTotalPages(), 3);
    ASSERT_FALSE(lists->tones().empty());
    // Goes through the last rows too, which on a live server would ask for the next page.
    for (int row = 0; row < (int) lists->tones().size(); ++row)
        lists->rowShown(row);
    EXPECT_FALSE(lists->isLoading());
    // Gives a wrongly queued request time to show before the page numbers are read.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(lists->getPage(), 1);
    EXPECT_EQ(lists->getStreams()[1].page, 1);
    EXPECT_FALSE(lists->getStreams()[1].loading);
}
} // namespace
