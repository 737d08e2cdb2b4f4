/*
 * Drives the panel's tone lists against a local test server and checks the requests sent, the rows
 * and chips that result, and the fades painted over the list. Cases start from a signed-in panel,
 * act through clicks, the search field or show(), and pump messages until the expected requests or
 * rows are there. Request counts run on from the start of a case and are not reset between steps:
 * a browse load for a capture slot adds two searches, one per format, so the expected totals go 2,
 * 4, 6.
 */
#include "tests/galdris_ui/t3k/T3KPanelTestSupport.h"
#include "tests/galdris_ui/t3k/ToneListsSupport.h"
#include "tests/support/Sanitized.h"

#include <chrono>

namespace
{
using namespace galdris_ui_test;
using quorvane_test::pumpUntil;
using tone_lists_test::pageJson;
using tone_lists_test::tonesFrom;

// Used both as a server route, which then answers whatever query follows it, and as the prefix by
// which searches() counts.
const std::string searchPath = "/api/v1/tones/search";

class T3KPanelLists : public T3KPanelTest
{
protected:
    void SetUp() override
    {
        T3KPanelTest::SetUp();
        // Registered here because every case in this file signs in.
        answerUser(R"({"display_name": "Alice"})");
    }

    // A signed-in panel in view 1 whose first list has arrived.
    T3KPanel& signedInPanel(int width = 340, int height = 420)
    {
        auto& p = makePanel(width, height);
        signIn(p);
        // Waiting for the first list keeps its request out of the steps that follow. It is
        // EXPECT_TRUE because the ASSERT macros return without a value, which a function returning
        // a reference does not allow.
        EXPECT_TRUE(pumpUntil([&] { return ! p.toneLists().isLoading(); }));
        return p;
    }

    std::vector<std::string> listTargets() const
    {
        std::vector<std::string> targets;
        // Keeps the tone requests only, leaving out those for the user, and cuts the target out of
        // the request line: "GET /api/v1/tones/search?page=1 HTTP/1.1" gives
        // "/api/v1/tones/search?page=1".
        for (const auto& raw : server.requests())
            if (raw.rfind("GET /api/v1/tones/", 0) == 0)
                targets.push_back(raw.substr(4, raw.find(' ', 4) - 4));
        return targets;
    }

    size_t searches() const
    {
        size_t n = 0;
        for (const auto& target : listTargets())
            n += target.rfind(searchPath, 0) == 0 ? 1 : 0;
        return n;
    }

    // Finds a visible Hit child by its text, or gives null. Clicking it exercises the component's
    // own route, whereas clickAt() hands the event straight to the panel's mouseUp().
    static galdris_ui::HitAreas::Hit* hitNamed(T3KPanel& p, const juce::String& label)
    {
        for (auto* child : p.getChildren())
            if (auto* hit = dynamic_cast<galdris_ui::HitAreas::Hit*>(child); hit != nullptr && hit->isVisible()
                                                                              && hit->getButtonText() == label)
                return hit;
        return nullptr;
    }

    static void clickAt(T3KPanel& p, juce::Point<float> at) { p.mouseUp(clickEvent(p, at, 1)); }

    // The pointer leads into the panel's own chips and holds only while that list is unchanged, so
    // look the chip up again after a load, as the second click on "fav" does.
    static const T3KPanel::Chip* chipKeyed(T3KPanel& p, const std::string& key)
    {
        for (const auto& chip : p.getChips())
            if (chip.key == key)
                return &chip;
        return nullptr;
    }
};

TEST_F(T3KPanelLists, ChipClicksAndChipHitsChooseTheStreams)
{
    server.on("/api/v1/tones/downloaded", reply(200, pageJson({}, 0, 1)));
    server.on("/api/v1/tones/favorited", reply(200, pageJson({}, 0, 1)));
    server.on(searchPath, reply(200, pageJson({}, 0, 1)));
    auto& p = signedInPanel();
    ASSERT_EQ(listTargets(), std::vector<std::string>({ "/api/v1/tones/downloaded?page=1&page_size=20" }));
    ASSERT_EQ(p.getChips().size(), 3u);
    const auto* favourites = chipKeyed(p, "fav");
    ASSERT_NE(favourites, nullptr);
    EXPECT_GE(favourites->bounds.getY(), (float) p.layoutRecord().deleteAccount.getBottom()) << "below the account row";

    clickAt(p, favourites->bounds.getCentre());
    ASSERT_TRUE(pumpUntil([&] { return listTargets().size() == 2 && ! p.toneLists().isLoading(); }));
    EXPECT_EQ(listTargets().back(), "/api/v1/tones/favorited?page=1&page_size=20");
    clickAt(p, chipKeyed(p, "fav")->bounds.getCentre());
    // The condition is never true, so this simply runs messages for 200 ms: that a request is not
    // sent can only be shown by giving it time to appear.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(listTargets().size(), 2u) << "the current chip sends nothing";

    p.show(T3KPanel::browse);
    ASSERT_TRUE(pumpUntil([&] { return searches() == 2; }));
    ASSERT_EQ(p.getChips().size(), 4u);
    EXPECT_GE(p.getChips().front().bounds.getY(), (float) p.searchField().getBottom());
    EXPECT_GT((float) p.listBox().getY(), p.getChips().front().bounds.getBottom()) << "the heading's gap";
    auto* amp = hitNamed(p, "AMP");
    ASSERT_NE(amp, nullptr);
    // triggerClick() posts a message rather than acting at once, so the click takes effect inside
    // the pumpUntil() below.
    amp->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return searches() == 4; }));
    auto targets = listTargets();
    std::vector<std::string> last(targets.end() - 2, targets.end());
    // The two streams' requests may reach the server in either order; sorted, the aida-x target
    // comes before the nam one.
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, std::vector<std::string>({ searchPath + "?page=1&page_size=20&gears=amp&format=aida-x",
                                               searchPath + "?page=1&page_size=20&gears=amp&format=nam&architecture=2" }));
    EXPECT_EQ(p.toneLists().mineKey(), "fav") << "each view keeps its own key";

    // A cabinet slot browses one stream and shows no chips.
    p.capturesSlot = false;
    // The slot kind is set before show(), which then loads a single stream and takes the total
    // from 4 to 5.
    p.show(T3KPanel::browse);
    ASSERT_TRUE(pumpUntil([&] { return searches() == 5; }));
    EXPECT_EQ(listTargets().back(), searchPath + "?page=1&page_size=20&format=ir");
    EXPECT_TRUE(p.getChips().empty());
}

TEST_F(T3KPanelLists, RowsAreReusedForOtherTonesAndOpenTheirTone)
{
    server.on(searchPath, reply(200, pageJson({ tone_lists_test::toneJson(7, "nam"), tone_lists_test::toneJson(8, "nam") }, 2, 1)));
    auto& p = signedInPanel();
    p.show(T3KPanel::browse);
    // Both streams get the same two tones, which makes 2 x 2 = 4 rows. Tone 7 at row 0 and tone 8
    // at row 2 show that the streams are merged: set one after the other, they would put tone 7 at
    // row 2 again.
    ASSERT_TRUE(pumpUntil([&] { return p.getNumRows() == 4 && ! p.toneLists().isLoading(); }));

    juce::Component::SafePointer<juce::Component> stranger(new juce::Component());
    // As a list box model, the panel takes over the component passed in and must reuse or delete
    // it. The SafePointer turns null on deletion, which is how the next check sees it.
    auto* first = dynamic_cast<galdris_ui::ToneRow*>(p.refreshComponentForRow(0, false, stranger.getComponent()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stranger.getComponent(), nullptr) << "a component of another class is replaced";
    EXPECT_EQ(first->getTone().id, 7);
    EXPECT_EQ(first->getTitle(), "Tone 7") << "the trimmed title";
    auto* again = p.refreshComponentForRow(2, false, first);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->getTone().id, 8);
    EXPECT_EQ(first->getTitle(), "Tone 8");

    std::unique_ptr<juce::Component> owned(first);
    first->setBounds(0, 0, 300, galdris_ui::ToneRow::height);
    first->mouseUp(clickEvent(*first, { 100.0f, 20.0f }, 1));
    EXPECT_EQ(p.getBackView(), T3KPanel::browse);
    // The next call takes over the row and deletes it, so the unique_ptr has to let go first or
    // the row would be deleted twice.
    owned.release();

    juce::Component::SafePointer<juce::Component> gone(first);
    // With 4 rows the indices run from 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(p.refreshComponentForRow(4, false, first), nullptr);
    EXPECT_EQ(gone.getComponent(), nullptr) << "a row past the end is deleted";
    EXPECT_EQ(p.refreshComponentForRow(-1, false, nullptr), nullptr);

    // In view 1 a row's click carries view 1 back.
    server.on("/api/v1/tones/downloaded", reply(200, pageJson({ tone_lists_test::toneJson(9, "nam") }, 1, 1)));
    p.show(T3KPanel::mine);
    ASSERT_TRUE(pumpUntil([&] { return p.getNumRows() == 1 && ! p.toneLists().isLoading(); }));
    std::unique_ptr<juce::Component> row(p.refreshComponentForRow(0, false, nullptr));
    ASSERT_NE(row, nullptr);
    row->setBounds(0, 0, 300, galdris_ui::ToneRow::height);
    row->mouseUp(clickEvent(*row, { 100.0f, 20.0f }, 1));
    EXPECT_EQ(p.getBackView(), T3KPanel::mine);
    p.show(T3KPanel::splash);
    EXPECT_EQ(p.getNumRows(), 0);
}

TEST_F(T3KPanelLists, TheSearchWaitsForAPauseReturnGoesAtOnce)
{
    using clock = std::chrono::steady_clock;
    server.on(searchPath, reply(200, pageJson({}, 0, 1)));
    auto& p = signedInPanel();

    // Edits in view 1 reload nothing.
    const auto before = listTargets().size();
    p.searchField().setText("x", true);
    pumpUntil([] { return false; }, 700);
    EXPECT_EQ(listTargets().size(), before);
    // Cleared without a change message, so that the browse view starts with no query and no wait
    // is begun.
    p.searchField().setText({}, false);

    p.show(T3KPanel::browse);
    ASSERT_TRUE(pumpUntil([&] { return searches() == 2; }));
    auto lastEdit = clock::now();
    for (const auto* text : { "f", "fu", "fuzz" })
    {
        p.searchField().setText(text, true);
        lastEdit = clock::now();
        // The 120 ms between edits are shorter than the search's pause, so each further edit has
        // to start the wait again for a single reload to result.
        pumpUntil([] { return false; }, 120);
    }
    // The generation changes when the lists reload, which marks the moment more closely than the
    // arrival of requests at the server. The time is counted from the last edit and so includes
    // the 120 ms pumped after it.
    const int generation = p.toneLists().getGeneration();
    ASSERT_TRUE(pumpUntil([&] { return p.toneLists().getGeneration() != generation; }, 3000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - lastEdit).count();
    ASSERT_TRUE(pumpUntil([&] { return searches() >= 4; }));
    constexpr long late = quorvane_test::sanitizedOr(550L, 900L);
    EXPECT_GE(waited, 350);
    EXPECT_LE(waited, late);
    pumpUntil([] { return false; }, 600);
    // Two searches from opening the view and two from one reload; a reload for each edit would
    // make 2 + 3 x 2 = 8.
    EXPECT_EQ(searches(), 4u) << "one reload for three edits";
    EXPECT_EQ(listTargets().back().find("query=fuzz") != std::string::npos, true);

    // Return reloads at once and stops the pending wait.
    p.searchField().setText("fuzz face", true);
    // Only 30 ms, so the pause begun by this edit is still running when Return is pressed.
    pumpUntil([] { return false; }, 30);
    ASSERT_TRUE(p.searchField().onReturnKey != nullptr);
    p.searchField().onReturnKey();
    EXPECT_EQ(p.toneLists().isLoading(), true);
    // The limit of 300 ms is below the 350 ms the pause was just shown to last at least, so these
    // two searches must come from Return. If the pause were left running, the 700 ms that follow
    // would bring the total to 8.
    ASSERT_TRUE(pumpUntil([&] { return searches() == 6; }, 300));
    pumpUntil([] { return false; }, 700);
    EXPECT_EQ(searches(), 6u);
}

TEST_F(T3KPanelLists, AFailedPageSetsTheNoteAndKeepsTheRows)
{
    // The routes carry their queries so that the two pages can answer differently. Page 1 brings 3
    // of 6 tones and succeeds, and the test does no scrolling to have page 2 asked for.
    server.on("/api/v1/tones/downloaded?page=1&page_size=20", reply(200, pageJson(tonesFrom(1, 3, "nam"), 6, 2)));
    server.on("/api/v1/tones/downloaded?page=2&page_size=20", reply(500, "{}"));
    auto& p = makePanel();
    signIn(p);
    ASSERT_TRUE(pumpUntil([&] { return p.note.isNotEmpty(); }));
    EXPECT_EQ(p.note, "TONE3000 did not answer (listTones failed: 500).");
    EXPECT_EQ(p.getNumRows(), 3);
}

TEST_F(T3KPanelLists, FadesShowOnlyWhereTheListGoesOn)
{
    server.on(searchPath, reply(200, pageJson(tonesFrom(1, 12, "nam"), 12, 1)));
    auto& p = signedInPanel();
    p.show(T3KPanel::browse);
    ASSERT_TRUE(pumpUntil([&] { return p.getNumRows() == 24 && ! p.toneLists().isLoading(); }));
    const auto list = p.listBox().getBounds();
    // Calls paintOverChildren() alone on a transparent image, so any alpha found comes from the
    // overlay and not from the rows. The pair is the bottom edge first, then the top.
    const auto fades = [&] {
        juce::Image image(juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        juce::Graphics g(image);
        p.paintOverChildren(g);
        return std::pair<bool, bool> { image.getPixelAt(list.getCentreX(), list.getBottom() - 1).getAlpha() > 100,
                                       image.getPixelAt(list.getCentreX(), list.getY()).getAlpha() > 100 };
    };
    EXPECT_EQ(fades(), std::make_pair(true, false));
    // A single pixel of scrolling already hides part of the first row, which is enough for the top
    // fade.
    p.listBox().getViewport()->setViewPosition(0, 1);
    EXPECT_EQ(fades(), std::make_pair(true, true));
    p.listBox().scrollToEnsureRowIsOnscreen(23);
    EXPECT_EQ(fades(), std::make_pair(false, true));
}

TEST_F(T3KPanelLists, APanelGoneBeforeItsPageRepliesIsLeftAlone)
{
    auto& p = signedInPanel();
    // Held back, and registered only after sign-in, so both browse searches are still open when
    // the panel is destroyed.
    server.on(searchPath, reply(200, pageJson(tonesFrom(1, 5, "nam"), 5, 1), true));
    p.show(T3KPanel::browse);
    ASSERT_TRUE(pumpUntil([&] { return searches() == 2; }));
    panel.reset();
    // The replies now arrive for a panel that no longer exists. The case passes if the 400 ms of
    // messages that follow run without a crash.
    server.release();
    pumpUntil([] { return false; }, 400);
    SUCCEED();
}
} // namespace
