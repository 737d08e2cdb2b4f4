#pragma once

#include <array>

// The text the amp-capture pedal's face shows (its non-ASCII texts are in board_ui/Glyphs.h).
namespace galdris_ui::strings
{
inline constexpr std::array<const char*, 3> gateChoices { "OFF", "SOFT", "TIGHT" };
} // namespace galdris_ui::strings
