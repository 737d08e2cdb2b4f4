/*
 * Drives a ToneRow off the desktop and checks its count and detail text, its lazily fetched
 * picture, its clicks and its painted pixels. Tones are parsed from small JSON strings, and
 * pictures come from a loopback server whose request log shows what the row fetched. Painting is
 * part of the control flow: giving the row a tone does not ask for its picture, the next paint
 * does. After that the message loop has to be pumped until the picture arrives, and the tests then
 * read pixels from a fresh paint.
 */
#include "galdris_ui/look/Logo.h"
#include "galdris_ui/t3k/ToneRow.h"
#include "tests/galdris_ui/t3k/ToneListsSupport.h"

namespace
{
using namespace tone_lists_test;
using galdris_ui::ToneRow;
using quorvane_test::pumpUntil;

// JSON::parse returns a void var for malformed text instead of throwing, so a typo in a test's
// JSON shows up as missing fields, not as a parse error here.
t3k::ui::Tone toneOf(const std::string& json) { return t3k::ui::readTone(juce::JSON::parse(juce::String(json))); }

// Builds a single-click left-button release. The press position equals the release position even
// when dragged is true, so the flag alone tells the row that a drag took place.
juce::MouseEvent release(juce::Component& c, juce::Point<float> at, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, dragged);
}

// Renders the component without a window, at its current size, so bounds must be set first. The
// black backing makes translucent fills measurable: a pixel nothing drew on stays at 0. For a
// ToneRow this call also triggers the picture request.
juce::Image painted(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    c.paintEntireComponent(g, false);
    return image;
}

// Counts GET requests by the start of their request line. The space after the target ends the
// match, so "/red.png" does not also count "/red.png2".
size_t requestsFor(const quorvane_test::LoopbackHttpServer& server, const std::string& target)
{
    size_t n = 0;
    for (const auto& raw : server.requests())
        if (raw.rfind("GET " + target + " ", 0) == 0)
            ++n;
    return n;
}

TEST(ToneRowCount, TheCountFollowsTheFormat)
{
    struct Case
    {
        const char* json;
        int count;
        const char* caption;
    };
    // The format, in either letter case, picks the field: a2_models_count for nam, irs_count for
    // ir, models_count for the rest. A zero irs_count is a real count and gives 0, while a
    // negative, null or absent one falls back to models_count, so 5 with null gives 5. The caption
    // is singular for 1 alone; 0 takes the plural.
    const Case cases[] {
        { R"({"format": "nam", "models_count": 9, "a2_models_count": 1})", 1, "CAPTURE" },
        { R"({"format": "NAM", "models_count": 9, "a2_models_count": 4})", 4, "CAPTURES" },
        { R"({"format": "ir", "models_count": 9, "irs_count": 3})", 3, "CAPTURES" },
        { R"({"format": "ir", "models_count": 9, "irs_count": 0})", 0, "CAPTURES" },
        { R"({"format": "ir", "models_count": 1, "irs_count": -2})", 1, "CAPTURE" },
        { R"({"format": "ir", "models_count": 5, "irs_count": null})", 5, "CAPTURES" },
        { R"({"format": "ir", "models_count": 5})", 5, "CAPTURES" },
        { R"({"format": "aida-x", "models_count": 7, "a2_models_count": 2, "irs_count": 3})", 7, "CAPTURES" },
    };
    for (const auto& c : cases)
    {
        const auto tone = toneOf(c.json);
        EXPECT_EQ(ToneRow::captureCount(tone), c.count) << c.json;
        EXPECT_EQ(ToneRow::countCaption(ToneRow::captureCount(tone)), juce::String(c.caption)) << c.json;
    }
    // The gear comes first and the format second, both in capitals, and a cab joined to an amp is
    // spelled with a plus sign.
    EXPECT_EQ(ToneRow::detailLine(toneOf(R"({"format": "nam", "gear": "amp-cab"})")), "AMP + CAB  .  NAM");
    EXPECT_EQ(ToneRow::detailLine(toneOf(R"({"format": "aida-x", "gear": "full-rig"})")), "FULL RIG  .  AIDA-X");
}

class ToneRowTest : public ToneListsTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first because the row is built on *session, and the logo has
        // to exist before the row because the row receives it as a raw pointer.
        ToneListsTest::SetUp();
        logo = galdris_ui::makeLogo(false);
        row = std::make_unique<ToneRow>(*session, galdris_ui::Accent {}, logo.get());
        row->setBounds(0, 0, 320, ToneRow::height);
        row->onOpen = [this](int id) { opened.push_back(id); };
    }

    void TearDown() override
    {
        // The row goes before the base tear-down, since it was built on the session that the base
        // fixture provides.
        row.reset();
        ToneListsTest::TearDown();
    }

    // Gives a nam tone with one image, whose URL points at the loopback server. The caller
    // registers a reply for the target before the row is painted.
    t3k::ui::Tone toneWithPicture(int id, const std::string& target)
    {
        return toneOf(R"({"id": )" + std::to_string(id) + R"(, "title": "T", "format": "nam", "images": [")"
                      + server.url(target) + R"("]})");
    }

    // Paints the row afresh and reads the middle of its thumbnail. Because it paints, it can also
    // start the request for a picture that has not been asked for yet.
    juce::Colour thumbnailCentre()
    {
        const auto image = painted(*row);
        const auto centre = row->thumbnailBounds().getCentre().toInt();
        return image.getPixelAt(centre.x, centre.y);
    }

    // Declared before row so that it is destroyed after it; the row holds a raw pointer to this
    // drawable.
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<ToneRow> row;
    std::vector<int> opened;
};

TEST_F(ToneRowTest, AsksForItsPictureOnceAndShowsIt)
{
    // The source is 320 pixels square, and the width check below shows that the row keeps a copy
    // scaled to pictureSize, not the full image.
    server.on("/red.png", reply(200, session_test::fileBytes(session_test::filled(320, 320, juce::Colours::red))));
    row->setTone(toneWithPicture(1, "/red.png"));
    // Setting a tone alone must not reach the network, so a row that is never painted costs no
    // request.
    EXPECT_FALSE(row->pictureRequested());
    painted(*row);
    EXPECT_TRUE(row->pictureRequested());
    ASSERT_TRUE(pumpUntil([&] { return row->getPicture().isValid(); }));
    EXPECT_EQ(row->getPicture().getWidth(), ToneRow::pictureSize);
    // These repaints, the repeated setTone and the paint inside thumbnailCentre must all reuse the
    // picture; the final count of one request covers them together.
    for (int i = 0; i < 3; ++i)
        painted(*row);
    row->setTone(toneWithPicture(1, "/red.png")); // the same tone again keeps its picture
    EXPECT_TRUE(row->getPicture().isValid());
    const auto centre = thumbnailCentre();
    EXPECT_GT(centre.getRed(), 200);
    EXPECT_LT(centre.getGreen(), 40);
    EXPECT_EQ(requestsFor(server, "/red.png"), 1u);
}

TEST_F(ToneRowTest, AReusedRowShowsTheNewTonesPictureNeverTheOld)
{
    server.on("/red.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::red))));
    // The extra argument holds this reply back until server.release(), which lets tone 3's picture
    // overtake it.
    server.on("/slow.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::yellow)), true));
    server.on("/blue.png", reply(200, session_test::fileBytes(session_test::filled(64, 64, juce::Colours::blue))));

    row->setTone(toneWithPicture(1, "/red.png"));
    painted(*row);
    ASSERT_TRUE(pumpUntil([&] { return row->getPicture().isValid(); }));
    // Paints a second row of the same size that was never given a tone, to learn the colour of an
    // empty thumbnail instead of hard-coding it.
    const auto empty = [&] {
        ToneRow bare(*session, galdris_ui::Accent {}, logo.get());
        bare.setBounds(row->getBounds());
        const auto image = painted(bare);
        const auto centre = row->thumbnailBounds().getCentre().toInt();
        return image.getPixelAt(centre.x, centre.y);
    }();

    // Tone 2's picture is still on its way when the row is given tone 3.
    row->setTone(toneWithPicture(2, "/slow.png"));
    EXPECT_FALSE(row->getPicture().isValid());
    // The paint inside thumbnailCentre is also what requests /slow.png. Without it tone 2 would
    // have no download under way and the late arrival could not be tested.
    EXPECT_EQ(thumbnailCentre(), empty) << "the old picture goes with its tone";
    row->setTone(toneWithPicture(3, "/blue.png"));
    painted(*row);
    ASSERT_TRUE(pumpUntil([&] { return row->getPicture().isValid(); }));
    // Released only after the blue picture is in place, so the yellow one is certain to arrive
    // last.
    server.release();
    ASSERT_TRUE(pumpUntil([&] { return requestsFor(server, "/slow.png") == 1; }));
    // The condition is never true, so this simply runs the message loop for the whole time limit,
    // giving the late picture its chance to be delivered. The result is ignored on purpose.
    pumpUntil([] { return false; }, 300);
    const auto centre = thumbnailCentre();
    // Yellow is full red and full green with no blue, so a late yellow picture would fail all
    // three checks, and the old red one would fail the first two.
    EXPECT_GT(centre.getBlue(), 200);
    EXPECT_LT(centre.getRed(), 40) << "tone 2's late picture is not shown";
    EXPECT_LT(centre.getGreen(), 40);
}

TEST_F(ToneRowTest, AClickOpensTheToneADragDoesNot)
{
    row->setTone(toneOf(R"({"id": 42, "title": "  Plexi  ", "format": "nam"})"));
    // The drag is sent first, while opened is still empty, so any call to onOpen shows at once.
    row->mouseUp(release(*row, { 100.0f, 20.0f }, true));
    EXPECT_TRUE(opened.empty());
    row->mouseUp(release(*row, { 100.0f, 20.0f }, false));
    EXPECT_EQ(opened, std::vector<int>({ 42 }));

    // Off the desktop JUCE hands out no handler, so the row's own is asked for.
    const auto handler = row->createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    // The accessible press must take the same route as a click and report the same id, hence a
    // second 42 in the list.
    ASSERT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(opened, std::vector<int>({ 42, 42 }));
}

TEST_F(ToneRowTest, PaintsItsPartsWithoutAPictureOrUser)
{
    int avatars = 0;
    juce::Rectangle<float> avatarArea;
    juce::String avatarName;
    // Replaces the avatar drawing with a recorder. It captures this test's locals by reference
    // while the row belongs to the fixture, so the row must not be painted once the test body has
    // ended.
    row->drawAvatar = [&](juce::Graphics&, const juce::String& name, const juce::String&, juce::Rectangle<float> area) {
        ++avatars;
        avatarName = name;
        avatarArea = area;
    };
    row->setTone(toneOf(R"({"id": 5, "title": "Fuzz", "format": "nam", "gear": "pedal", "a2_models_count": 1,
                          "user": {"username": "maker", "display_name": ""}})"));
    const auto image = painted(*row);
    EXPECT_EQ(avatars, 1);
    EXPECT_EQ(avatarName, "maker") << "the username stands in for an empty display name";
    EXPECT_EQ(avatarArea, juce::Rectangle<float>(59.0f, 38.0f, 12.0f, 12.0f));
    EXPECT_FALSE(row->pictureRequested()) << "a tone without images asks for nothing";
    // The empty thumbnail is a faint fill over the black probe background, the badge near black.
    const auto thumb = image.getPixelAt(25, 12);
    // The lower bound proves that something was drawn, as bare background reads 0; the upper bound
    // keeps the fill faint.
    EXPECT_GT(thumb.getRed(), 5);
    EXPECT_LT(thumb.getRed(), 40);
    // The separator's faint line along the bottom, inside 6 px margins.
    EXPECT_GT(image.getPixelAt(160, ToneRow::height - 1).getRed(), 5);
    // x = 2 lies inside the 6 px margin, so the line must not have touched this pixel.
    EXPECT_EQ(image.getPixelAt(2, ToneRow::height - 1).getRed(), 0);
}
} // namespace
