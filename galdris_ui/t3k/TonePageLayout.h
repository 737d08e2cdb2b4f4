#pragma once

#include <juce_graphics/juce_graphics.h>

namespace galdris_ui
{
// Where the TONE3000 panel's tone page puts its zones, its list and its footer buttons; pure
// arithmetic on the panel's size, so that the panel and its tests share one source of truth.
struct TonePageLayout
{
    juce::Rectangle<float> back, toneLogo, picture, info, viewOn;
    juce::Rectangle<int> list;
    int rowHeight = 26;

    // Panels narrower than this put the page in one column.
    static constexpr int narrowBelow = 501;
    static constexpr int nominalRowHeight = 26;

    // The page inside the content area (0, 0, width, contentHeight) for a tone with or without a
    // picture and with modelCount models.
    static TonePageLayout compute(int width, int contentHeight, bool hasPicture, int modelCount);

    // The narrow picture's height: 110, shrunk (to 56 at least) when the room left under the
    // fixed rows would not hold the first rows of the list.
    static int narrowPictureHeight(int contentHeight, int headerHeight, int modelCount);

    // Rows of 26, or shorter (23 at least) when that brings one more whole row into view.
    static int modelRowHeight(int listHeight, int modelCount);
};

// The footer of views 1, 2 and 3: three columns with ADD ALL, else two halves.
struct FooterLayout
{
    juce::Rectangle<int> primary, addAll, done;
    bool showsAddAll = false;

    static FooterLayout compute(int width, int height, bool withAddAll);
};
} // namespace galdris_ui
