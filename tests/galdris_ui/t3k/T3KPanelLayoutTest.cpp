/*
 * Shows the panel in its views and compares what it records in layoutRecord() and the bounds of
 * its child components with fixed rectangles, then paints it into images and counts or samples
 * pixels. Geometry is read after setSize() and show(), so a changed size is followed by another
 * show() before its numbers are checked. Pictures come from a local test server, whose request log
 * shows how often an address was fetched and whose held replies let the panel be destroyed while a
 * fetch is open.
 */
#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "tests/galdris_ui/t3k/T3KPanelTestSupport.h"

namespace
{
using namespace galdris_ui_test;
using quorvane_test::pumpUntil;

juce::Rectangle<int> r(int x, int y, int w, int h) { return { x, y, w, h }; }

TEST_F(T3KPanelTest, TheFrameAndTheSplashAndDeletionViewsAreLaidOutAsDrawn)
{
    auto& p = makePanel(340, 420);
    struct Case
    {
        T3KPanel::View view;
        // An empty rectangle stands for a button that must be hidden: the loop compares visibility
        // with emptiness and looks at the bounds only where one is given.
        juce::Rectangle<int> primary, second, done;
    };
    // The splash and deletion buttons are centred in the 340 width: (340 - 230) / 2 = 55 and (340
    // - 130) / 2 = 105. In the two list views the buttons sit in the footer instead, y 388 to 410
    // within 384 to 414.
    const Case cases[] = {
        { T3KPanel::splash, r(55, 234, 230, 26), r(105, 270, 130, 24), r(237, 388, 93, 22) },
        { T3KPanel::deletion, r(55, 190, 230, 26), r(105, 226, 130, 24), {} },
        { T3KPanel::mine, r(10, 388, 150, 22), {}, r(195, 388, 120, 22) },
        { T3KPanel::browse, r(10, 388, 150, 22), {}, r(195, 388, 120, 22) },
    };
    for (const auto& c : cases)
    {
        p.show(c.view);
        const auto& l = p.layoutRecord();
        EXPECT_EQ(l.footer, juce::Rectangle<float>(0, 384, 340, 30)) << c.view;
        EXPECT_EQ(l.poweredBy, juce::Rectangle<float>(0, 372, 340, 12)) << c.view;
        EXPECT_EQ(l.noteLine, r(14, 352, 312, 20)) << c.view;
        EXPECT_EQ(p.primaryButton().getBounds(), c.primary) << c.view;
        EXPECT_EQ(p.secondButton().isVisible(), ! c.second.isEmpty()) << c.view;
        if (! c.second.isEmpty())
        {
            EXPECT_EQ(p.secondButton().getBounds(), c.second) << c.view;
        }
        EXPECT_EQ(p.doneButton().isVisible(), ! c.done.isEmpty()) << c.view;
        if (! c.done.isEmpty())
        {
            EXPECT_EQ(p.doneButton().getBounds(), c.done) << c.view;
        }
        EXPECT_FALSE(p.addAllButton().isVisible());
    }

    p.show(T3KPanel::splash);
    // Centred again, (340 - 150) / 2 = 95. The text keeps 22 free on both sides, 340 - 44 = 296,
    // and the second paragraph 28, 340 - 56 = 284.
    EXPECT_EQ(p.layoutRecord().logo, juce::Rectangle<float>(95, 26, 150, 44));
    EXPECT_EQ(p.layoutRecord().text, r(22, 74, 296, 100));
    EXPECT_EQ(p.layoutRecord().secondParagraph, r(28, 180, 284, 40));

    p.show(T3KPanel::mine);
    const auto& l = p.layoutRecord();
    EXPECT_EQ(l.accountRow, r(12, 2, 316, 28));
    EXPECT_EQ(l.signOut, juce::Rectangle<float>(264, 2, 64, 28));
    const auto font = board::fonts::faceSans(7.5f, juce::Font::bold);
    const float deleteWidth = galdris_ui::trackedTextWidth("DELETE TONE3000 ACCOUNT", font, 1.4f) + 16.0f;
    // 296 is the middle of the sign-out area, 264 + 64 / 2. Half the tracked width of SIGN OUT
    // leads to the end of its centred text, and the 8 is one side of the 16 added to deleteWidth,
    // so a centred delete label ends at the same x.
    const float right = 296.0f + galdris_ui::trackedTextWidth("SIGN OUT", font, 1.4f) / 2.0f + 8.0f;
    EXPECT_FLOAT_EQ(l.deleteAccount.getWidth(), deleteWidth);
    EXPECT_FLOAT_EQ(l.deleteAccount.getRight(), right);
    EXPECT_EQ(l.deleteAccount.getY(), 30.0f);
    EXPECT_EQ(l.deleteAccount.getHeight(), 16.0f);

    // Wide: the short header.
    p.setSize(640, 420);
    p.show(T3KPanel::splash);
    // The logo shrinks to 120 and stays centred, (640 - 120) / 2 = 260, and the text begins at y
    // 48 instead of 74. The height is still 420, so the width alone brings this header.
    EXPECT_EQ(p.layoutRecord().logo, juce::Rectangle<float>(260, 10, 120, 34));
    EXPECT_EQ(p.layoutRecord().text, r(22, 48, 596, 50));
}

TEST_F(T3KPanelTest, NoSizeIsNegativeAtAnyPanelSize)
{
    auto& p = makePanel();
    // Sizes smaller than the fixed margins: at width 20 the text's two margins of 22 would leave
    // 20 - 44 = -24 unless the layout stops at zero.
    for (const auto size : { juce::Point<int>(0, 0), juce::Point<int>(20, 30), juce::Point<int>(500, 60), juce::Point<int>(501, 10) })
        for (const auto view : { T3KPanel::splash, T3KPanel::mine, T3KPanel::browse, T3KPanel::tone, T3KPanel::deletion })
        {
            p.setSize(size.x, size.y);
            p.show(view);
            const auto& l = p.layoutRecord();
            for (const auto& f : { l.footer, l.poweredBy, l.logo, l.signOut, l.back, l.toneLogo })
                EXPECT_TRUE(f.getWidth() >= 0 && f.getHeight() >= 0) << size.toString() << " view " << view;
            for (const auto& i : { l.noteLine, l.text, l.secondParagraph, l.accountRow })
                EXPECT_TRUE(i.getWidth() >= 0 && i.getHeight() >= 0) << size.toString() << " view " << view;
            // The element type is spelled out because the pointers are of different component
            // classes, from which a plain braced list could not deduce one type.
            for (juce::Component* c : std::initializer_list<juce::Component*> { &p.primaryButton(), &p.secondButton(), &p.doneButton(),
                                                                                 &p.listBox(), &p.searchField() })
                EXPECT_TRUE(c->getWidth() >= 0 && c->getHeight() >= 0) << size.toString() << " view " << view;
            (void) paintPanel(p);
        }
}

TEST_F(T3KPanelTest, TheSplashPaintsItsTextsAndTheNoteLineChoosesTheNoteFirst)
{
    auto& p = makePanel();
    p.show(T3KPanel::splash);
    // Counts the pixels brighter than 0.45, so the checks need only a lower bound and do not
    // depend on the exact shapes of the letters.
    const auto ink = [](const juce::Image& image, juce::Rectangle<int> area)
    {
        int bright = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                bright += image.getPixelAt(x, y).getBrightness() > 0.45f ? 1 : 0;
        return bright;
    };
    auto image = paintPanel(p);
    EXPECT_GT(ink(image, p.layoutRecord().text), 100) << "the introduction";
    EXPECT_GT(ink(image, p.layoutRecord().secondParagraph), 10);
    // Neither a note nor a kept line is set yet, so this strip must be dark; the red found in it
    // further down can then only come from what is set in between.
    EXPECT_EQ(ink(image, p.layoutRecord().noteLine), 0);
    EXPECT_GT(ink(image, p.layoutRecord().poweredBy.toNearestInt()), 0) << "POWERED BY";

    // The note in warm red over the kept line.
    p.keptLine = "kept";
    p.showNote("Something failed to load here.");
    image = paintPanel(p);
    bool red = false;
    const auto line = p.layoutRecord().noteLine;
    for (int y = line.getY(); y < line.getBottom() && ! red; ++y)
        for (int x = line.getX(); x < line.getRight() && ! red; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // Red has to lead green by more than 40, which near-grey or ivory text does not do
            // however bright it is. One such pixel is enough and ends both loops.
            red = c.getRed() > 150 && c.getRed() > c.getGreen() + 40;
        }
    EXPECT_TRUE(red);
}

TEST_F(T3KPanelTest, AvatarsAreThePictureOrTheInitialOnTheDarkAccentAndFetchedOnce)
{
    server.on("/face.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::red))));
    answerUser(R"({"username": "alice", "display_name": "Alice", "avatar_url": ")" + server.url("/face.png") + R"("})");
    auto& p = makePanel();
    signIn(p);
    // Painting is part of the condition because the picture arrives some time after sign-in, and
    // only a fresh paint can show it.
    ASSERT_TRUE(pumpUntil([&] { return paintPanel(p).getPixelAt(17, 16) == juce::Colours::red; })) << "the picture fills the circle";
    for (int i = 0; i < 5; ++i)
        (void) paintPanel(p);
    p.show(T3KPanel::mine);
    (void) paintPanel(p);
    (void) pumpUntil([&] { return requestsTo("/face.png") > 1; }, 300);
    // The wait above ends early only if a second request comes in, so the repaints, the repeated
    // show() and 300 ms of messages must all pass on the first fetch.
    EXPECT_EQ(requestsTo("/face.png"), 1u);

    // Drawn on their own: no address gives the initial, an empty name a plain disc.
    const auto dark = kBrass.colour(2);
    for (const auto* name : { "quinn", "" })
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g(image);
            p.drawAvatar(g, name, {}, { 0.0f, 0.0f, 40.0f, 40.0f });
        }
        // The point (20, 4) lies 16 from the centre of a disc of radius 20, inside the disc but
        // above the square from 8 to 32 searched for the initial. The point (1, 1) is about 26
        // away, outside it.
        EXPECT_EQ(image.getPixelAt(20, 4), dark) << name;
        EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "outside the circle";
        int ivory = 0;
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 32; ++x)
                ivory += image.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
        if (*name != 0)
        {
            EXPECT_GT(ivory, 10) << "the initial";
        }
        else
        {
            EXPECT_EQ(ivory, 0) << "a plain disc";
        }
    }
}

TEST_F(T3KPanelTest, APanelGoneWhileRepliesAreHeldLeavesCleanlyAndTheNextSessionIsNew)
{
    // The last argument holds the reply back until server.release(), so the fetch is still open
    // when the panel goes.
    server.on("/late.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::red)), true));
    answerUser(R"({"username": "bo", "avatar_url": ")" + server.url("/late.png") + R"("})");
    server.on("/tone.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::blue)), true));
    rig->addCapture("t.nam", "Pack T");
    ASSERT_TRUE(rig->processor.library.updateIndex([&](nlohmann::json& entries) {
        entries["t.nam"]["source"] = { { "service", "tone3000" }, { "toneId", 9 }, { "modelId", 900 },
                                       { "image", server.url("/tone.png") } };
    }));
    auto& p = makePanel();
    signIn(p);
    (void) paintPanel(p);
    // Without this wait the panel could be gone before it had asked for anything, and the case
    // would prove nothing. One held request is enough, whichever picture it is for.
    ASSERT_TRUE(pumpUntil([&] { return server.inFlight() >= 1; })) << "a picture's reply is held";

    // A weak pointer, since a shared one kept here would itself hold the session alive and
    // expired() could not become true.
    std::weak_ptr<Session> old = Session::shared();
    panel.reset();
    EXPECT_TRUE(old.expired()) << "the panel held the last reference";
    // Released only after the panel is destroyed, so the replies arrive with no panel to take
    // them; the 300 ms that follow give late callbacks time to run. From reset() on, p refers to a
    // destroyed object and must not be used.
    server.release();
    (void) pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(Session::shared()->isFixture());
    EXPECT_NE(Session::shared()->state(), Session::SignedIn) << "a new, unopened session";
}
} // namespace
