#pragma once

#include "galdris_ui/look/Accent.h"
#include "galdris_ui/t3k/ToneLists.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

// What the TONE3000 panel paints around its tone lists, in panel coordinates.
namespace galdris_ui::toneListPaint
{
inline constexpr juce::uint32 fadeColour = 0xFF0B0E0C;
inline constexpr float bottomFade = 10.0f;
inline constexpr float topFade = 6.0f;
inline constexpr float scrollBarRoom = 8.0f;

// The chips, the one whose key is current filled.
void paintChips(juce::Graphics& g, const std::vector<ToneLists::Chip>& chips, const std::string& currentKey, Accent accent);

// The empty-list text, centred in the list's rectangle.
void paintEmptyState(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> list);

// The search field's box, outline and magnifier.
void paintSearchBox(juce::Graphics& g, juce::Rectangle<int> field, bool focused, Accent accent);

// TRENDING or RESULTS above the list.
void paintHeading(juce::Graphics& g, const juce::String& heading, juce::Rectangle<int> list, Accent accent);

// Fades where the list's content goes on: below while content lies under the visible part, at
// the top once it is scrolled by a pixel or more; clear of the scroll bar. Nothing without content.
void paintListFades(juce::Graphics& g, juce::Rectangle<int> list, int scrollY, int viewHeight, int contentHeight);
} // namespace galdris_ui::toneListPaint
