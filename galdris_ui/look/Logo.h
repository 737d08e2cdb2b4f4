#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace galdris_ui
{
// The TONE3000 logo drawings: compact (94 x 32) or wide (210 x 32), parsed afresh each call;
// null when the document cannot be parsed.
std::unique_ptr<juce::Drawable> makeLogo(bool wide);

// The SVG text behind makeLogo.
const char* logoDocument(bool wide);
} // namespace galdris_ui
