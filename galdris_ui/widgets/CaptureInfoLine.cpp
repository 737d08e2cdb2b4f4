/*
 * Builds the status text from the processor's reported latency, choosing the wording for none, one
 * or several samples, and adds the resampled mark when all its conditions hold.
 */
#include "galdris_ui/widgets/CaptureInfoLine.h"

#include "galdris_ui/face/FaceStrings.h"

namespace galdris_ui
{
juce::String captureInfoLine(const galdris::GaldrisProcessor& processor, const galdris::CaptureInfo& info)
{
    if (! info.ampLoaded)
        return strings::noCaptureStatus;
    const int samples = processor.getLatencySamples();
    juce::String line = samples == 0   ? juce::String(strings::zeroLatency)
                        : samples == 1 ? juce::String(samples) + strings::oneSampleLatency
                                       : juce::String(samples) + strings::samplesLatency;
    // The lookup gives null for an unknown parameter ID, which counts here as switched off.
    const auto* ampOn = processor.parameters.getRawParameterValue("ampon");
    const bool ampSwitchedOn = ampOn != nullptr && ampOn->load() > 0.5f;
    if (processor.isEngaged() && ampSwitchedOn && processor.engine.first.holdsAmp() && info.ampResampled)
        line += strings::resampledSuffix;
    return line;
}
} // namespace galdris_ui
