/*
 * Checks the text captureInfoLine builds from a processor and a CaptureInfo. One test sets
 * latencies by hand and compares whole lines; the other loads a 44.1 kHz capture into a rig
 * prepared at 48 kHz. The info is a snapshot, so switches changed later reach the line only
 * through the processor.
 */
#include "galdris_ui/widgets/CaptureInfoLine.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using galdris_test::BlockRig;
using galdris_ui::captureInfoLine;

TEST(CaptureInfoLine, NamesTheLatencyOfALoadedAmp)
{
    BlockRig rig;
    rig.prepare(48000.0, 64);
    auto& p = *rig.processor;
    galdris::CaptureInfo info;
    // A default info has no amp loaded, which is enough for this text.
    EXPECT_EQ(captureInfoLine(p, info), "NO CAPTURE");

    info.ampLoaded = true;
    const struct
    {
        int samples;
        const char* line;
    } cases[] = { { 0, "ZERO LATENCY" }, { 1, "1 SAMPLE LATENCY" }, { 2, "2 SAMPLES LATENCY" }, { 12, "12 SAMPLES LATENCY" } };
    for (const auto& c : cases)
    {
        p.setTestCapture(true, c.samples, 0);
        ASSERT_EQ(p.getLatencySamples(), c.samples);
        EXPECT_EQ(captureInfoLine(p, info), c.line);
    }
}

TEST(CaptureInfoLine, MarksAResampledCaptureOnlyWhileItPlays)
{
    BlockRig rig;
    rig.prepare(48000.0, 64);
    auto& p = *rig.processor;
    // The 44100 stated here against the rig's 48000 is what makes ampResampled true below.
    auto document = model_files::linearNam({ 1.0f }, false, 44100.0);
    document["metadata"]["loudness"] = -18.0; // stated, so the load measures nothing
    const auto path = model_files::writeJson("fortyfour.nam", document);
    ASSERT_TRUE(p.loadCapture(juce::File(juce::String::fromUTF8(path.string().c_str()))));
    auto info = p.captureInfo();
    ASSERT_TRUE(info.ampLoaded);
    ASSERT_TRUE(info.ampResampled);
    ASSERT_TRUE(p.engine.first.holdsAmp());
    EXPECT_TRUE(captureInfoLine(p, info).endsWith("  .  RESAMPLED")) << captureInfoLine(p, info);

    auto notResampled = info;
    notResampled.ampResampled = false;
    EXPECT_FALSE(captureInfoLine(p, notResampled).contains("RESAMPLED"));

    // Each switch goes back on before the next goes off, so each is shown to hide the mark alone.
    for (const char* id : { "engaged", "ampon" })
    {
        galdris_test::setPlain(p, id, 0.0f);
        EXPECT_FALSE(captureInfoLine(p, info).contains("RESAMPLED")) << id << " off";
        galdris_test::setPlain(p, id, 1.0f);
        EXPECT_TRUE(captureInfoLine(p, info).endsWith("  .  RESAMPLED")) << id << " back on";
    }
}
} // namespace
