/*
 * Turns the panel's size, the model count and two flags into rectangles for the tone page and its
 * footer, and holds no state between calls. A Column cursor runs down from the header and hands
 * out heights, so zones cut early keep their size and the list gets what is left. Below
 * narrowBelow one cursor serves the whole page; otherwise a second one places the picture and info
 * beside the list. The row height comes last, because it depends on the list height found before
 * it.
 */
#include "galdris_ui/t3k/TonePageLayout.h"

namespace galdris_ui
{
namespace
{
constexpr int headerHeight = 22;
constexpr int backZoneEdge = 150;
constexpr int logoZoneWidth = 70;
constexpr int narrowPicture = 110;
constexpr int narrowPictureFloor = 56;
constexpr int narrowFixedRows = 234; // what the page keeps free below the header besides the picture and the rows
constexpr int narrowInfo = 86;
constexpr int viewOnWidth = 110;
constexpr int shortestRow = 23;
constexpr int partRowAllowance = 17;

// Cuts rows from the top of a column, each taking what is left of its nominal height.
struct Column
{
    int y = 0;
    int bottom = 0;

    int rest() const { return juce::jmax(bottom - y, 0); }
    // Once the column is used up this returns 0 and y stays at bottom, so later zones come out
    // empty instead of leaving the area. With 10 left, take(16) gives 10 and the next take gives
    // 0.
    int take(int nominal)
    {
        const int taken = juce::jmax(juce::jmin(rest(), nominal), 0);
        y += taken;
        return taken;
    }
};

juce::Rectangle<float> floats(int x, int y, int w, int h)
{
    return { (float) x, (float) y, (float) juce::jmax(w, 0), (float) juce::jmax(h, 0) };
}

// A button of at most maxWidth centred in [left + 10, right - 10].
juce::Rectangle<int> centredButton(int left, int right, int maxWidth, int y, int height)
{
    // A space of 20 or less leaves a width of 0. For (266, 400, 110) inner is 114, so the button
    // is 110 wide at x 278.
    const int inner = juce::jmax(right - left - 20, 0);
    const int width = juce::jmin(inner, maxWidth);
    return { left + 10 + (inner - width) / 2, y, width, height };
}
} // namespace

int TonePageLayout::narrowPictureHeight(int contentHeight, int header, int modelCount)
{
    const int free = (contentHeight - header) - narrowFixedRows;
    // The part of the list that should stay visible: up to three whole rows, plus 17 of a fourth
    // when there are more. Five models need 78 + 17 = 95.
    const int room = nominalRowHeight * juce::jmin(juce::jmax(modelCount, 0), 3) + (modelCount > 3 ? partRowAllowance : 0);
    if (free >= room)
        return narrowPicture;
    // The picture gives up one pixel for each one missing, down to the floor. Content 330 with
    // header 22 has free = 74, so five models get 110 - 21 = 89.
    return juce::jmax(narrowPictureFloor, narrowPicture - (room - free));
}

int TonePageLayout::modelRowHeight(int listHeight, int modelCount)
{
    const int whole = listHeight / nominalRowHeight;
    // When less than 17 of the next row would show, rows shrink to reveal more of it. Height 110
    // with ten models: four rows leave 6, so (110 - 17) / 4 = 23 and 18 remain for the fifth.
    // Height 80 would need 21, which is too short, and keeps 26. Testing whole >= 1 also keeps the
    // division from dividing by zero.
    if (whole >= 1 && whole < modelCount && listHeight - nominalRowHeight * whole < partRowAllowance)
        if (const int shorter = (listHeight - partRowAllowance) / whole; shorter >= shortestRow)
            return shorter;
    return nominalRowHeight;
}

TonePageLayout TonePageLayout::compute(int w, int h3, bool hasPicture, int modelCount)
{
    w = juce::jmax(w, 0);
    h3 = juce::jmax(h3, 0);
    TonePageLayout page;
    const int hh = juce::jmin(h3, headerHeight);
    page.back = floats(12, 0, juce::jmin(w, backZoneEdge) - 12, hh);
    // The logo zone is what lies right of the back zone, 70 at most. At width 200 k is 50 and the
    // logo 26 wide; at 150 or less k is 0 and floats turns the negative width into 0.
    const int k = juce::jmin(w - juce::jmin(w, backZoneEdge), logoZoneWidth);
    page.toneLogo = floats(w - k + 12, 5, k - 24, hh - 10);

    Column column { hh, h3 };
    if (w < narrowBelow)
    {
        const int cw = juce::jmax(w - 24, 0);
        const int wanted = hasPicture ? narrowPictureHeight(h3, hh, modelCount) : 0;
        // Read before take moves y: C++ leaves the evaluation order of call arguments open, so
        // column.y and column.take must not share one call.
        const int top = column.y;
        page.picture = floats(12, top, cw, column.take(wanted));
        if (hasPicture)
            column.take(8);
        const int infoTop = column.y;
        page.info = floats(12, infoTop, cw, column.take(narrowInfo));
        const int viewOnTop = column.y;
        const int vw = juce::jmin(cw, viewOnWidth);
        page.viewOn = floats(12 + cw - vw, viewOnTop, vw, column.take(16));
        column.take(6);
        page.list = { 6, column.y, juce::jmax(w - 12, 0), column.rest() };
    }
    else
    {
        const int half = w / 2;
        Column left { hh, h3 };
        // Half the column at most, so a low panel keeps room for the info: content 200 gives 178 /
        // 2 = 89 instead of 96.
        const int pictureHeight = hasPicture ? juce::jmin(left.rest() / 2, 96) : 0;
        page.picture = floats(12, hh, half - 24, left.take(pictureHeight));
        if (hasPicture)
            left.take(6);
        page.info = floats(12, left.y, half - 24, left.rest());

        const int rightX = half + 4;
        const int rightWidth = juce::jmax(w - rightX, 0);
        const int vw = juce::jmin(rightWidth, viewOnWidth);
        const int viewOnTop = column.y;
        page.viewOn = floats(w - vw, viewOnTop, vw, column.take(14));
        column.take(6);
        page.list = { rightX + 6, column.y, juce::jmax(rightWidth - 12, 0), column.rest() };
    }
    page.rowHeight = modelRowHeight(page.list.getHeight(), modelCount);
    return page;
}

FooterLayout FooterLayout::compute(int w, int h, bool withAddAll)
{
    FooterLayout footer;
    w = juce::jmax(w, 0);
    h = juce::jmax(h, 0);
    const int f = juce::jmin(h, 36);
    const int h1 = h - f;
    // A full strip of 36 gives a band of 30 and buttons 22 high, starting 4 below its top. At a
    // height of 14 or less the buttons have height 0.
    const int band = f - juce::jmin(f, 6);
    const int y = h1 + 4;
    const int height = juce::jmax(band - 8, 0);
    footer.showsAddAll = withAddAll;
    if (withAddAll)
    {
        const int col = w / 3;
        footer.primary = centredButton(0, col, 150, y, height);
        footer.addAll = centredButton(col, 2 * col, 130, y, height);
        // Runs to w, not 3 * col, so the last column takes the remainder of the division: at width
        // 400 it spans 266 to 400.
        footer.done = centredButton(2 * col, w, 110, y, height);
    }
    else
    {
        const int half = w / 2;
        // addAll stays an empty rectangle here.
        footer.primary = centredButton(0, half, 170, y, height);
        footer.done = centredButton(half, w, 120, y, height);
    }
    return footer;
}
} // namespace galdris_ui
