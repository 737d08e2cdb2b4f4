#include "board_ui/look/Glyphs.h"
#include "tests/galdris_ui/t3k/T3KPanelTestSupport.h"

namespace
{
using namespace galdris_ui_test;
using quorvane_test::pumpUntil;

constexpr const char* kAlice = R"({"id": "u1", "username": "alice", "display_name": "Alice A."})";

// The three captions that differ between the panel's views, read in one go so that a test compares
// a single moment.
struct Captions
{
    juce::String primary, second;
    bool doneShown;
};

Captions captionsOf(T3KPanel& p)
{
    // A hidden second button yields an empty string, so its caption alone tells whether it is
    // offered. The primary label is read whatever its visibility.
    return { p.primaryButton().getLabel(), p.secondButton().isVisible() ? p.secondButton().getLabel() : juce::String(),
             p.doneButton().isVisible() };
}

// Collects the visible hit buttons in child order. Tests compare the whole vector, so a changed
// order of zones and chips fails as well as a missing one.
std::vector<juce::String> hitLabels(T3KPanel& p)
{
    std::vector<juce::String> labels;
    // The cast gives null for children of other types, such as the search field, and those are
    // skipped.
    for (auto* child : p.getChildren())
        if (auto* hit = dynamic_cast<galdris_ui::HitAreas::Hit*>(child); hit != nullptr && hit->isVisible())
            labels.push_back(hit->getButtonText());
    return labels;
}

TEST_F(T3KPanelTest, SignedOutTheSplashOffersSignInAndNotNowGoesBackToTheLibrary)
{
    auto& p = makePanel();
    p.show(T3KPanel::splash);
    const auto c = captionsOf(p);
    EXPECT_EQ(c.primary, "SIGN IN TO TONE3000");
    EXPECT_EQ(c.second, "NOT NOW");
    EXPECT_TRUE(c.doneShown);
    EXPECT_EQ(p.doneButton().getLabel(), "DONE");
    EXPECT_TRUE(p.primaryButton().active);
    EXPECT_TRUE(hitLabels(p).empty()) << "no account zones while signed out";
    // Calling onClick directly runs the callback within this line, so the counter can be read
    // without pumping.
    p.secondButton().onClick();
    EXPECT_EQ(backToLibrary, 1);
    p.doneButton().onClick();
    EXPECT_EQ(closes, 1);

    // Through the tray: NOT NOW returns it to its library.
    rig->tray->openForSlot(0);
    // The panel is fetched only after the tray has opened and switched its source to TONE3000, and
    // the pointer is checked before use.
    rig->tray->setSource(true);
    auto* trayPanel = rig->tray->getPanel();
    ASSERT_NE(trayPanel, nullptr);
    EXPECT_EQ(trayPanel->currentView(), T3KPanel::splash);
    trayPanel->secondButton().onClick();
    EXPECT_FALSE(rig->tray->isShowingTone3000());
}

TEST_F(T3KPanelTest, SignInWaitsCancelsAndEndsInTheAccountViewByItself)
{
    // Scripted before signing in, so the account request that follows finds its answer.
    answerUser(kAlice);
    auto& p = makePanel();
    p.show(T3KPanel::splash);
    // Has to exist before the click, since the click opens the sign-in link and this object
    // records it in opened.
    session_test::StandInBrowser browser;
    p.primaryButton().onClick();
    ASSERT_TRUE(pumpUntil([&] { return p.primaryButton().getLabel() == "WAITING FOR TONE3000"; }));
    EXPECT_EQ(p.secondButton().getLabel(), "CANCEL");
    // A second click during the wait must not start another attempt; the count of opened links
    // would rise to 2 if it did.
    p.primaryButton().onClick();
    EXPECT_EQ(browser.opened.size(), 1u) << "SIGN IN does nothing while waiting";

    p.secondButton().onClick();
    ASSERT_TRUE(pumpUntil([&] { return p.primaryButton().getLabel() == "SIGN IN TO TONE3000"; }));
    EXPECT_EQ(p.secondButton().getLabel(), "NOT NOW");
    EXPECT_EQ(p.currentView(), T3KPanel::splash);
    EXPECT_EQ(backToLibrary, 0) << "CANCEL stays on the splash";

    // Signing in again after CANCEL opens a fresh link, hence two recorded links in total. The
    // redirect below takes its port and state from the browser.
    p.primaryButton().onClick();
    ASSERT_EQ(browser.opened.size(), 2u);
    ASSERT_TRUE(session_test::sendRedirect(browser.port(), "code=SECRET-code-1&state=" + browser.state()));
    // Nothing is clicked between the redirect and this wait: the panel leaves the splash for the
    // account view on its own.
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::mine; }));
    EXPECT_EQ(p.primaryButton().getLabel(), "BROWSE TONE3000");
    EXPECT_TRUE(p.primaryButton().active);
    EXPECT_TRUE(p.doneButton().isVisible());
    EXPECT_FALSE(p.secondButton().isVisible());
    EXPECT_EQ(hitLabels(p), (std::vector<juce::String> { "SIGN OUT", "DELETE TONE3000 ACCOUNT", "DOWNLOADED",
                                                          board::glyphs::favoritesChipLabel(), "CREATED" }))
        << "the account zones, then the chips";
    // Only a lower bound, as the exact number of requests is not the point here; the tray test
    // further down checks the exact step per reopening.
    EXPECT_GE(p.backfillRequests(), 1) << "signing in asks for the library's pictures";
}

TEST_F(T3KPanelTest, ARedirectWithAnotherStateLeavesTheFailureOnTheSplash)
{
    answerUser(kAlice);
    auto& p = makePanel();
    p.show(T3KPanel::splash);
    // The second argument replaces the state that the redirect should carry. A true result does
    // not mean signed in: the failure shows up afterwards in the note.
    ASSERT_TRUE(signInThroughBrowser(p, "SECRET-someone-else"));
    ASSERT_TRUE(pumpUntil([&] { return p.note.isNotEmpty(); }));
    EXPECT_EQ(p.note, "TONE3000 sign-in failed (state_mismatch).");
    EXPECT_EQ(p.currentView(), T3KPanel::splash);
    EXPECT_EQ(p.primaryButton().getLabel(), "SIGN IN TO TONE3000");
}

TEST_F(T3KPanelTest, BrowseAndMineSwitchAndThePlaceholderFollowsTheSlot)
{
    answerUser(kAlice);
    auto& p = makePanel();
    signIn(p);
    p.primaryButton().onClick();
    EXPECT_EQ(p.currentView(), T3KPanel::browse);
    EXPECT_EQ(p.primaryButton().getLabel(), "MY TONE3000");
    EXPECT_FALSE(p.primaryButton().active) << "never filled in browse";
    EXPECT_TRUE(p.searchField().isVisible());
    EXPECT_EQ(p.searchField().getTextToShowWhenEmpty(), "Search TONE3000: amp, pedal, maker, tone");
    // show() is called again after the flag changes and before the placeholder is read, as happens
    // when the panel is opened for another kind of slot.
    p.capturesSlot = false;
    p.show(T3KPanel::browse);
    EXPECT_EQ(p.searchField().getTextToShowWhenEmpty(), "Search TONE3000 cabinets");
    // Browsing for a cabinet slot has no chips, and the account zones belong to the account view,
    // so no hit button is left.
    EXPECT_TRUE(hitLabels(p).empty());
    p.primaryButton().onClick();
    EXPECT_EQ(p.currentView(), T3KPanel::mine);
    EXPECT_FALSE(p.searchField().isVisible());
}

TEST_F(T3KPanelTest, TheAccountZonesSignOutOrShowTheDeletionNoticeWhoseMailSignsOut)
{
    answerUser(kAlice);
    auto& p = makePanel();
    signIn(p);

    // DELETE: the notice, no DONE; CANCEL goes back.
    galdris_ui_test::press(p, p.layoutRecord().deleteAccount.getCentre());
    ASSERT_EQ(p.currentView(), T3KPanel::deletion);
    auto c = captionsOf(p);
    EXPECT_EQ(c.primary, "EMAIL TONE3000");
    EXPECT_EQ(c.second, "CANCEL");
    EXPECT_FALSE(c.doneShown);
    // The same button leads to different places by view: here back to the account view, on the
    // signed-out splash to the library.
    p.secondButton().onClick();
    EXPECT_EQ(p.currentView(), T3KPanel::mine);

    // MAIL: the exact link through the platform opener, then signed out.
    galdris_ui_test::press(p, p.layoutRecord().deleteAccount.getCentre(), true);
    ASSERT_EQ(p.currentView(), T3KPanel::deletion);
    {
        session_test::StandInBrowser mailer;
        mailer.answer = false; // a link nothing opens still signs out
        p.primaryButton().onClick();
        ASSERT_EQ(mailer.opened.size(), 1u);
        EXPECT_EQ(mailer.opened[0], "mailto:?subject=Delete%20my%20TONE3000%20account");
    }
    // The session state is read right after the click, without pumping, while the change of view
    // is waited for on the next line.
    EXPECT_EQ(session().state(), Session::SignedOut);
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::splash; }));

    // SIGN OUT from the account row.
    signIn(p);
    galdris_ui_test::press(p, p.layoutRecord().signOut.getCentre());
    EXPECT_EQ(session().state(), Session::SignedOut);
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::splash; }));
    EXPECT_EQ(p.primaryButton().getLabel(), "SIGN IN TO TONE3000");
}

TEST_F(T3KPanelTest, SigningOutBeforeTheUserArrivesStaysSignedOut)
{
    // The second argument makes the server hold the user reply until release(), which opens the
    // gap between signing in and knowing the user.
    answerUser(kAlice, true);
    auto& p = makePanel();
    signIn(p);
    // Signing out must come after the request has reached the server; otherwise there would be no
    // late reply to ignore.
    ASSERT_TRUE(pumpUntil([&] { return server.inFlight() >= 1; })) << "the user reply is held";
    galdris_ui_test::press(p, p.layoutRecord().signOut.getCentre());
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::splash; }));
    // The held reply leaves only now, after the sign-out. Both waits below discard their result:
    // the first allows up to 2000 ms for the reply to go out, the second pumps 200 ms more so that
    // a late delivery has its chance to change the session before the checks.
    server.release();
    (void) pumpUntil([&] { return server.inFlight() == 0 && server.requests().size() >= 2; }, 2000);
    (void) pumpUntil([] { return false; }, 200);
    EXPECT_EQ(session().state(), Session::SignedOut);
    EXPECT_FALSE(session().user().has_value());
    EXPECT_EQ(p.currentView(), T3KPanel::splash);
}

TEST_F(T3KPanelTest, TheZonesReactSignedOutThoughTheirHitButtonsAreGone)
{
    auto& p = makePanel();
    p.show(T3KPanel::mine);
    EXPECT_EQ(hitLabels(p), (std::vector<juce::String> { "DOWNLOADED", board::glyphs::favoritesChipLabel(), "CREATED" }))
        << "only the chips";
    // The layout still records the zone's rectangle, so a press at its centre reaches the panel
    // although no hit button lies there.
    galdris_ui_test::press(p, p.layoutRecord().deleteAccount.getCentre());
    EXPECT_EQ(p.currentView(), T3KPanel::deletion);
    p.show(T3KPanel::mine);
    // SIGN OUT leads to the splash even with nobody signed in.
    galdris_ui_test::press(p, p.layoutRecord().signOut.getCentre());
    ASSERT_TRUE(pumpUntil([&] { return p.currentView() == T3KPanel::splash; }));
}

TEST_F(T3KPanelTest, TheTrayReshowsTheAccountViewOrKeepsBrowsingAndBackfillsEachTime)
{
    answerUser(kAlice);
    rig->tray->openForSlot(0);
    rig->tray->setSource(true);
    auto* p = rig->tray->getPanel();
    ASSERT_NE(p, nullptr);
    // Called before signing in, so the count is exactly 1 and comes from this call alone.
    p->onChange(); // the tray's own wiring reaches its onChange
    const int wired = rig->changes;
    EXPECT_EQ(wired, 1);
    signIn(*p);

    // The view in which the tray is closed, and the one expected after it opens again while signed
    // in.
    struct Case
    {
        T3KPanel::View before, after;
    };
    // Browsing survives a reopening; the deletion notice, a single tone and the splash all give
    // way to the account view.
    const Case cases[] = { { T3KPanel::deletion, T3KPanel::mine }, { T3KPanel::tone, T3KPanel::mine },
                           { T3KPanel::splash, T3KPanel::mine }, { T3KPanel::browse, T3KPanel::browse },
                           { T3KPanel::mine, T3KPanel::mine } };
    for (const auto& c : cases)
    {
        p->show(c.before);
        p->note = "old";
        rig->tray->close();
        // Read after closing, so the step of one measured below belongs to the reopening alone.
        const int asked = p->backfillRequests();
        rig->tray->openForSlot(2);
        EXPECT_EQ(p->currentView(), c.after) << c.before;
        EXPECT_EQ(p->backfillRequests(), asked + 1);
        // The tray was first opened for slot 0, so 2 shows that the reused panel follows the new
        // slot. The note set to "old" must also be gone.
        EXPECT_EQ(p->slot, 2);
        EXPECT_TRUE(p->note.isEmpty());
    }
}

TEST_F(T3KPanelTest, EachBackfilledPictureReachesTheTray)
{
    answerUser(kAlice);
    rig->addCapture("t.nam", "Pack T");
    const auto address = server.url("/tone.png");
    // Gives the capture a tone id and a picture address but no stored picture, which is what the
    // backfill looks for.
    ASSERT_TRUE(rig->processor.library.updateIndex([&](nlohmann::json& entries) {
        entries["t.nam"]["source"] = { { "service", "tone3000" }, { "toneId", 7 }, { "modelId", 700 }, { "image", address } };
    }));
    server.on("/tone.png", reply(200, session_test::fileBytes(session_test::filled(200, 200, juce::Colours::orange))));

    rig->tray->openForSlot(0);
    rig->tray->setSource(true);
    auto* p = rig->tray->getPanel();
    ASSERT_NE(p, nullptr);
    // Taken before signing in, because signing in is what starts the backfill.
    const int before = rig->changes;
    signIn(*p);
    ASSERT_TRUE(pumpUntil([&] { return rig->changes > before; }));
    // One download serves the tone, and the picture is then found under the toneId 7 written into
    // the index above.
    EXPECT_EQ(requestsTo("/tone.png"), 1u);
    EXPECT_TRUE(rig->processor.library.hasPicture(7));
}
} // namespace
