/*
 * Places and draws the TONE3000 panel for each of its views. layout() works from the panel's size,
 * fills rects and chips and sets the bounds of the child components; the paint methods read these
 * results and compute little themselves, so layout() must run again after a change of size or
 * view. paint() chooses by view and leaves chips, search box, heading and tone page to
 * toneListPaint and tonePagePaint, while paintOverChildren adds the list's fades on top. Avatar
 * pictures arrive later through the session, are kept by address in avatars and trigger a repaint.
 */
#include "board_ui/look/Fonts.h"
#include "galdris/t3k/Session.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/t3k/T3KPanel.h"
#include "galdris_ui/t3k/T3KStrings.h"
#include "galdris_ui/t3k/ToneListPaint.h"
#include "galdris_ui/t3k/TonePageLayout.h"
#include "galdris_ui/t3k/TonePagePaint.h"
#include "galdris_ui/tray/TrayColours.h"

namespace galdris_ui
{
namespace
{
using galdris::t3k::Session;

// A width of 500 is narrow and 501 is not. layout() and paint() both test against it, so text
// sizes and text areas switch together.
constexpr int narrowBelow = 501;
// Used both to measure labels in layout() and to draw them in paint(); different values would
// spoil their alignment.
constexpr float labelTracking = 1.4f;
constexpr juce::uint32 lightGrey = 0xFFD9D4CC;

juce::Font sans(float height, int flags = juce::Font::plain) { return board::fonts::faceSans(height, flags); }
juce::Font labelFont() { return sans(7.5f, juce::Font::bold); }

// For lo 18, hi 318 and width 230 the result is 18 + 70 / 2 = 53. A width larger than the gap
// gives a position left of lo.
int centredIn(int lo, int hi, int width) { return lo + (hi - lo - width) / 2; }
float centredIn(float lo, float hi, float width) { return lo + (hi - lo - width) / 2.0f; }

// Draws the picture so that it covers area, cropping what overflows.
void drawCovering(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    g.drawImage(picture, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}
} // namespace

// Reserves the bands at the bottom first, then hands out rows from the top down in the height h3
// that is left. Splash, deletion and tone return early; mine and browse go on to the shared list
// placement at the end.
void T3KPanel::layout()
{
    const int w = getWidth();
    const int h = getHeight();
    const bool narrow = w < narrowBelow;
    // A zone that the current view does not set stays empty, so nothing is left over from the view
    // before.
    rects = {};
    chips.clear();

    // 1. The footer band, its last 6 pixels empty.
    const int f = juce::jmin(h, 36);
    // For a height of 300 the band starts at 264 and is 30 high, which puts the buttons at 268
    // with a height of 22.
    const int h1 = h - f;
    rects.footer = juce::Rectangle<float>(0.0f, (float) h1, (float) w, (float) (f - juce::jmin(f, 6)));
    const int buttonY = h1 + 4;
    const int buttonH = juce::jmax((int) rects.footer.getHeight() - 8, 0);

    // 2.
    const int s = juce::jmin(h1, 12);
    rects.poweredBy = juce::Rectangle<float>(0.0f, (float) (h1 - s), (float) w, (float) s);
    const int n = juce::jmin(h1 - s, 20);
    rects.noteLine = { 14, h1 - s - n, juce::jmax(w - 28, 0), n };
    // For a height of 300 this leaves 300 - 36 - 12 - 20 = 232. In a very low panel the jmin calls
    // shrink the bands to nothing before a height could turn negative.
    const int h3 = h1 - s - n;

    // 3.
    search.setVisible(view == browse);
    // The list is one component shared by three views, so its bounds and row height have to be set
    // again for each of them.
    list.setVisible(view == mine || view == browse || view == tone);
    for (auto* button : { &primary, &second, &done, &addAllBtn })
        button->setVisible(false);

    int y = 0;
    // Gives the next row of up to k pixels and moves y past it. With h3 at 100 and y at 90,
    // take(28) returns top 90 and height 10; after that each row has height 0.
    const auto take = [&](int k)
    {
        const int row = juce::jmin(juce::jmax(h3 - y, 0), k);
        const int top = y;
        y += row;
        return std::pair<int, int>(top, row);
    };
    // Also makes the button visible. The loop above hid all four, so a view shows just the buttons
    // it places.
    const auto place = [](TrayButton& button, int x, int top, int width, int height)
    {
        button.setBounds(x, top, juce::jmax(width, 0), juce::jmax(height, 0));
        button.setVisible(true);
    };

    // 4.
    if (view == splash || view == deletion)
    {
        const int iw = juce::jmax(w - 36, 0);
        const int hh = juce::jmin(h3, narrow ? 70 : 44);
        const float logoW = (float) juce::jmin(iw, narrow ? 150 : 120);
        const int logoTop = narrow ? 26 : 10;
        // In a narrow panel the logo starts at 26 in a block of 70, which leaves it 44 high;
        // otherwise it starts at 10 in a block of 44 and gets 34.
        rects.logo = { centredIn(18.0f, 18.0f + (float) iw, logoW), (float) logoTop, logoW,
                       (float) juce::jmax(hh - logoTop, 0) };
        y = juce::jmax(hh, 0);
        const auto [textTop, tb] = take(narrow ? 108 : 58);
        rects.text = { 22, textTop + 4, juce::jmax(iw - 8, 0), juce::jmax(tb - 8, 0) };
        if (view == splash)
        {
            const auto [paraTop, p] = take(narrow ? 44 : 30);
            rects.secondParagraph = { 28, paraTop + 2, juce::jmax(iw - 20, 0), juce::jmax(p - 4, 0) };
        }
        // The result is ignored on purpose: the call only moves y to leave a gap.
        take(narrow ? 10 : 2);
        const auto [firstTop, firstRow] = take(30);
        const int primaryW = juce::jmin(iw, 230);
        place(primary, centredIn(18, 18 + iw, primaryW), firstTop + (firstRow - 26) / 2, primaryW, 26);
        take(6);
        const auto [secondTop, secondRow] = take(28);
        place(second, centredIn(18, 18 + iw, 130), secondTop + (secondRow - 24) / 2, 130, 24);
        if (view == splash)
        {
            // Centres the button in the right third of the footer. For a width of 480 the third is
            // 160, the button 120 wide, and it starts at 330 + 20 / 2 = 340.
            const int third = w / 3;
            const int doneW = juce::jmin(juce::jmax(third - 20, 0), 120);
            place(done, centredIn(w - third + 10, w - 10, doneW), buttonY, doneW, buttonH);
        }
        return;
    }

    // 5.
    const auto footer = FooterLayout::compute(w, h, canAddAll());
    const auto placeAt = [&place](TrayButton& button, juce::Rectangle<int> r)
    { place(button, r.getX(), r.getY(), r.getWidth(), r.getHeight()); };
    placeAt(primary, footer.primary);
    if (footer.showsAddAll)
        placeAt(addAllBtn, footer.addAll);
    placeAt(done, footer.done);

    const int cw = juce::jmax(w - 24, 0);
    if (view == mine)
    {
        // 6.
        y = juce::jmin(h3, 2);
        const auto [rowTop, rowH] = take(28);
        rects.accountRow = { 12, juce::jmax(rowTop, 0), cw, rowH };
        const float signOutW = (float) juce::jmin(cw, 64);
        // Ends flush with the account row: for a width of 480 the row ends at 468 and this zone
        // runs from 404 to 468.
        rects.signOut = { (float) (12 + cw) - signOutW, (float) rects.accountRow.getY(), signOutW, (float) rowH };
        const auto [lineTop, lineH] = take(16);
        const float deleteW = trackedTextWidth(t3kStrings::deleteAccount, labelFont(), labelTracking) + 16.0f;
        // Lines up the right ends of the two labels. Both are drawn centred in their zones, and
        // the delete zone has 8 pixels of padding on each side, so its right edge lies 8 pixels
        // beyond the end of the sign-out text.
        const float right = rects.signOut.getCentreX()
                            + trackedTextWidth(t3kStrings::signOut, labelFont(), labelTracking) / 2.0f + 8.0f;
        rects.deleteAccount = { right - deleteW, (float) lineTop, deleteW, (float) lineH };
        juce::Rectangle<int> area(0, y, w, juce::jmax(h3 - y, 0));
        ToneLists::layoutChips(chips, view, capturesSlot, area);
        // The area is read back after layoutChips, and its top is where the list begins.
        y = area.getY();
    }
    else if (view == browse)
    {
        // 7.
        const auto [fieldTop, fieldH] = take(26);
        search.setBounds(12, fieldTop, cw, fieldH);
        take(6);
        juce::Rectangle<int> area(0, y, w, juce::jmax(h3 - y, 0));
        ToneLists::layoutChips(chips, view, capturesSlot, area);
        y = area.getY();
        take(12); // the heading sits in this gap
    }
    else if (view == tone)
    {
        // 9.
        const auto zones = TonePageLayout::compute(w, h3, tonePage.hasPicture(), (int) tonePage.toneModels().size());
        // Copied into rects so that pageLayout can give paint() the same zones later.
        rects.back = zones.back;
        rects.toneLogo = zones.toneLogo;
        rects.picture = zones.picture;
        rects.info = zones.info;
        rects.viewOn = zones.viewOn;
        list.setBounds(zones.list);
        list.setRowHeight(zones.rowHeight);
        // The page has its own list bounds and row height, which the shared step below would
        // overwrite.
        return;
    }

    // 8.
    const int listTop = juce::jmax(y, 0);
    // The chip area spans the panel: the list keeps 6 pixels at both sides.
    list.setBounds(6, listTop, juce::jmax(w - 12, 0), juce::jmax(h3 - listTop, 0));
    // Needed on each pass, because the tone page gives the same list a different row height.
    list.setRowHeight(ToneRow::height);
}

// Rebuilds the zones from what layout() stored instead of computing them again. Painting then
// matches the list's real bounds even if the number of models has changed since.
TonePageLayout T3KPanel::pageLayout() const
{
    TonePageLayout zones;
    zones.back = rects.back;
    zones.toneLogo = rects.toneLogo;
    zones.picture = rects.picture;
    zones.info = rects.info;
    zones.viewOn = rects.viewOn;
    zones.list = list.getBounds();
    zones.rowHeight = list.getRowHeight();
    return zones;
}

void T3KPanel::paint(juce::Graphics& g)
{
    const bool narrow = getWidth() < narrowBelow;
    const auto muted = juce::Colour(trayColours::muted);
    const auto ivory = juce::Colour(trayColours::ivory);

    if (view == splash || view == deletion)
    {
        if (wideLogo != nullptr && ! rects.logo.isEmpty())
            wideLogo->drawWithin(g, rects.logo, juce::RectanglePlacement::centred, 1.0f);
        g.setColour(ivory);
        g.setFont(sans(narrow ? 12.0f : 11.0f));
        g.drawFittedText(view == splash ? t3kStrings::introduction : t3kStrings::deletionNotice, rects.text,
                         juce::Justification::centred, 6, 1.0f);
        if (view == splash)
        {
            g.setColour(brighten(muted, 0.45f));
            g.setFont(sans(9.0f));
            // The state is read while painting, so the text changes only when something repaints
            // the panel.
            const bool signingIn = session->state() == Session::SigningIn;
            g.drawFittedText(signingIn ? t3kStrings::finishInBrowser : t3kStrings::noPassword, rects.secondParagraph,
                             juce::Justification::centred, 3, 1.0f);
        }
    }
    else if (view == mine)
    {
        const auto row = rects.accountRow.toFloat();
        // The avatar takes a square at the left of the row. With a row 28 high the disc is 24
        // across and the name starts 28 + 8 = 36 pixels in; the 70 pixels kept free at the right
        // hold the 64 wide sign-out zone.
        const float square = juce::jmin(row.getWidth(), row.getHeight());
        juce::String name = t3kStrings::signedIn;
        juce::String address;
        // Without user data the name stays "Signed in" and the address empty, so drawAvatar shows
        // the letter S.
        if (const auto& user = session->user(); user.has_value())
        {
            name = user->displayName.isNotEmpty() ? user->displayName : user->username;
            address = user->avatarUrl;
        }
        drawAvatar(g, name, address,
                   { row.getX() + 2.0f, row.getY() + 2.0f, juce::jmax(square - 4.0f, 0.0f),
                     juce::jmax(row.getHeight() - 4.0f, 0.0f) });
        g.setColour(ivory);
        g.setFont(board::fonts::faceSerif(13.5f));
        g.drawText(name,
                   juce::Rectangle<float>(row.getX() + square + 8.0f, row.getY(),
                                          juce::jmax(row.getWidth() - square - 8.0f - 70.0f, 0.0f), row.getHeight()),
                   juce::Justification::centredLeft, true);
        const auto ink = brighten(muted, 0.4f);
        for (const auto& [label, zone] : { std::pair<const char*, juce::Rectangle<float>> { t3kStrings::signOut, rects.signOut },
                                           { t3kStrings::deleteAccount, rects.deleteAccount } })
            drawEngravedText(g, label, labelFont(), ink, zone.getCentreX(), zone.getCentreY() + 3.0f, labelTracking);
        paintChips(g);
        if (lists->tones().empty())
            paintEmptyState(g);
    }
    else if (view == browse)
    {
        toneListPaint::paintSearchBox(g, search.getBounds(), search.hasKeyboardFocus(true), accent);
        toneListPaint::paintHeading(g, ToneLists::heading(search.getText()), list.getBounds(), accent);
        paintChips(g);
        if (lists->tones().empty())
            paintEmptyState(g);
    }
    else if (view == tone)
    {
        // The page gets drawAvatar as a callback, so its pictures go through the same avatars
        // cache as the account row.
        tonePagePaint::page(g, tonePage, pageLayout(), backView == browse, narrow, accent, narrowLogo.get(),
                            [this](juce::Graphics& graphics, const juce::String& name, const juce::String& address,
                                   juce::Rectangle<float> area) { drawAvatar(graphics, name, address, area); });
    }

    paintNoteLine(g);
}

// Only one message fits: a note hides the kept line, and either of them hides the hint. The credit
// line below is drawn in every case.
void T3KPanel::paintNoteLine(juce::Graphics& g)
{
    if (note.isNotEmpty())
    {
        g.setColour(juce::Colour(trayColours::statusInk));
        g.setFont(sans(8.5f));
        g.drawFittedText(note, rects.noteLine, juce::Justification::centred, 2, 1.0f);
    }
    else if (keptLine.isNotEmpty())
    {
        g.setColour(accent.colour(0));
        g.setFont(sans(9.5f, juce::Font::bold));
        g.drawFittedText(keptLine, rects.noteLine, juce::Justification::centred, 2, 1.0f);
    }
    else if (view == tone && tonePage.showsHint())
    {
        // Alpha 204 of 255 is 80 percent.
        g.setColour(juce::Colour(lightGrey).withAlpha((juce::uint8) 204));
        g.setFont(sans(9.5f));
        g.drawFittedText(t3kStrings::clickToHear, rects.noteLine, juce::Justification::centred, 2, 1.0f);
    }
    drawEngravedText(g, t3kStrings::poweredBy, sans(6.5f, juce::Font::bold),
                     brighten(juce::Colour(trayColours::muted), 0.35f), rects.poweredBy.getCentreX(),
                     rects.poweredBy.getCentreY() + 2.5f, 1.5f);
}

void T3KPanel::paintChips(juce::Graphics& g) { toneListPaint::paintChips(g, chips, lists->currentKey(), accent); }

void T3KPanel::paintEmptyState(juce::Graphics& g)
{
    toneListPaint::paintEmptyState(g, ToneLists::emptyListText(view, lists->isLoading(), lists->mineKey(), capturesSlot),
                                   list.getBounds());
}

// JUCE calls this after the children have painted, which puts the fades over the rows; drawn in
// paint() they would lie under the list. An empty list gets none.
void T3KPanel::paintOverChildren(juce::Graphics& g)
{
    if (! list.isVisible())
        return;
    auto* viewport = list.getViewport();
    const auto* content = viewport->getViewedComponent();
    if (content == nullptr || getNumRows() == 0)
        return;
    toneListPaint::paintListFades(g, list.getBounds(), viewport->getViewPositionY(), viewport->getViewHeight(),
                                  content->getHeight());
}

// Asks for the picture at most once per address, then draws what is there now: the picture if it
// has arrived, else a disc with the name's first letter.
void T3KPanel::drawAvatar(juce::Graphics& g, const juce::String& name, const juce::String& address,
                          juce::Rectangle<float> area)
{
    // 1. The entry is made before asking, so that repaints while the fetch runs ask nothing.
    if (address.isNotEmpty() && avatars.find(address) == avatars.end())
    {
        // The entry also stays when the fetch brings no valid image. That address is then not
        // asked for again, and the letter remains.
        avatars[address] = {};
        // The callback can outlive the panel, so it holds a weak reference and does nothing once
        // the panel is gone.
        juce::WeakReference<T3KPanel> weak(this);
        session->image(address, 64, [weak, address](juce::Image picture)
        {
            if (weak == nullptr)
                return;
            weak->avatars[address] = picture;
            weak->repaint();
            weak->list.repaint();
        });
    }

    // 2.
    if (area.isEmpty())
        return;
    // Restores the clip region on each return below, so the circle does not cut off what the
    // caller draws next.
    juce::Graphics::ScopedSaveState saved(g);
    juce::Path circle;
    circle.addEllipse(area);
    // The picture is scaled to cover the square, and this clip is what makes it round.
    g.reduceClipRegion(circle);
    const auto entry = address.isNotEmpty() ? avatars.find(address) : avatars.end();
    if (entry != avatars.end() && entry->second.isValid())
    {
        drawCovering(g, entry->second, area);
        return;
    }
    g.setColour(accent.colour(2));
    g.fillEllipse(area);
    // Leading spaces are trimmed first, so " ann" gives "A". A blank name leaves the plain disc.
    const auto initial = name.trim().substring(0, 1).toUpperCase();
    if (initial.isEmpty())
        return;
    g.setColour(juce::Colour(trayColours::ivory));
    g.setFont(board::fonts::faceSerif(area.getHeight() * 0.62f));
    g.drawText(initial, area, juce::Justification::centred, false);
}
} // namespace galdris_ui
