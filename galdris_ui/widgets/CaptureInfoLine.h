#pragma once

#include "galdris/CaptureInfo.h"
#include "galdris/GaldrisProcessor.h"

#include <juce_core/juce_core.h>

namespace galdris_ui
{
// The face's one-line latency status: "NO CAPTURE" without an amp capture, else the reported
// latency in samples, with a resampled mark while a resampled capture really plays.
juce::String captureInfoLine(const galdris::GaldrisProcessor& processor, const galdris::CaptureInfo& info);
} // namespace galdris_ui
