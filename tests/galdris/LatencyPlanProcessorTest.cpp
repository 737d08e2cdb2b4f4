/*
 * Checks how the latencies of installed models turn into the latency reported to the host, the
 * dry-path delay and the delays that line up the chains. Installing a model or applying a
 * measurement makes the processor plan again, while tests that write a field directly call
 * updateLatency themselves. The results are read back from the processor and from the engine's
 * pending measurement. No audio is processed here.
 */
#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris::GaldrisProcessor;
using galdris::Slot;

std::unique_ptr<galdris::Model> amp(int latency) { return galdris_test::ampModel(latency); }
std::unique_ptr<galdris::Model> cabinet(int latency) { return galdris_test::cabinetModel(latency); }

struct PendingDelays
{
    int first, second, lag;
};

// Copies the three values under the pending lock, so they belong to one plan, and releases it
// before the caller's checks run.
PendingDelays pendingDelays(GaldrisProcessor& p)
{
    p.engine.lockPending();
    const PendingDelays d { p.engine.pendingMeasurement.delayA, p.engine.pendingMeasurement.delayB,
                            p.engine.pendingMeasurement.lag };
    p.engine.unlockPending();
    return d;
}

class LatencyCounter : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other change notices, such as a program change, must not count.
        if (details.latencyChanged)
            ++changes;
    }
    int changes = 0;
};

TEST(LatencyPlanProcessor, AppliesThePlanOfTheInstalledAmpAndCabinet)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.hostLatency = 1;
    p.installModels(amp(10), Slot::amp, nullptr);
    p.installModels(cabinet(47), Slot::cabinet, nullptr);

    const auto in = p.latencyInputs();
    EXPECT_EQ(in.ampLatency, 10);
    EXPECT_EQ(in.cabinetLatency, 47);
    EXPECT_TRUE(in.reportsLatency);
    // The amp and cabinet run in series, so their latencies add up: 10 + 47 = 57. The dry path is
    // delayed by the same amount to stay aligned.
    EXPECT_EQ(p.getLatencySamples(), 57);
    EXPECT_EQ(p.dryDelaySamples.load(), 57);
    EXPECT_EQ(p.engine.first.ampBypassDelay.load(), 10);
    EXPECT_EQ(p.engine.dryAlignDelay.load(), 57);
    EXPECT_TRUE(p.engine.dryAlignFixed.load());

    // Standalone: no dry-path delay, and the engine's dry mix follows the amp's fade.
    p.hostLatency = 0;
    // Only the delays drop to zero in this mode; the reported latency stays at 57.
    p.updateLatency();
    EXPECT_EQ(p.dryDelaySamples.load(), 0);
    EXPECT_EQ(p.engine.first.ampBypassDelay.load(), 0);
    EXPECT_FALSE(p.engine.dryAlignFixed.load());
    EXPECT_EQ(p.getLatencySamples(), 57) << "engaged with the amp on";
}

TEST(LatencyPlanProcessor, ClampsTheChainDelaysAndTheDryAlignment)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.hostLatency = 1;
    p.installModels(amp(3000), Slot::amp, nullptr);
    EXPECT_EQ(p.engine.dryAlignDelay.load(), 2048);
    EXPECT_EQ(p.getLatencySamples(), 3000) << "the reported latency is not clamped";

    // The second amp is 6000 samples later than the first, and 54 more makes 6054. Both chain
    // delays stop at 4095, while the reported latency takes the full sum: 3000 + 6054 = 9054.
    p.installModels(amp(9000), Slot::ampB, amp(9000));
    // Set after the install, so the plan made there did not see it and has to be made again.
    p.engine.secondAmpLoaded = true;
    p.updateLatency();
    const auto d = pendingDelays(p);
    EXPECT_EQ(d.first, 4095) << "54 + 6000 samples of pair";
    EXPECT_EQ(d.second, 4095);
    EXPECT_EQ(p.getLatencySamples(), 3000 + 6054);
}

TEST(LatencyPlanProcessor, TellsListenersOnlyWhenTheLatencyChanges)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.hostLatency = 1;
    LatencyCounter counter;
    p.addListener(&counter);

    p.updateLatency();
    p.updateLatency();
    EXPECT_EQ(counter.changes, 0);
    p.installModels(amp(12), Slot::amp, nullptr);
    EXPECT_EQ(counter.changes, 1);
    p.updateLatency();
    // A cabinet without latency leaves the total at 12, so listeners hear nothing.
    p.installModels(cabinet(0), Slot::cabinet, nullptr);
    EXPECT_EQ(counter.changes, 1);
    p.installModels(nullptr, Slot::amp, nullptr);
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(p.getLatencySamples(), 0);
    // counter is declared after p and so destroyed first; it must be removed while both still
    // exist.
    p.removeListener(&counter);
}

TEST(LatencyPlanProcessor, AMeasurementIsStoredWithThePlansDelaysAndBumpsTheGeneration)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.hostLatency = 1;
    p.installModels(amp(0), Slot::amp, nullptr);
    p.installModels(amp(0), Slot::ampB, amp(0));
    p.engine.secondAmpLoaded = true;

    const auto generation = p.engine.measureGeneration;
    galdris::ChainMeasurement m;
    m.lag = 20;
    m.delayA = 999; // replaced by the plan's
    m.polarity = -1.0f;
    // The plan overwrites delayA with 54 and sets delayB to 54 - 20 = 34, so the measured lag is
    // made up. Lag and polarity are stored as given.
    p.applyMeasure(m);

    const auto d = pendingDelays(p);
    EXPECT_EQ(d.first, 54);
    EXPECT_EQ(d.second, 34);
    EXPECT_EQ(d.lag, 20);
    EXPECT_EQ(p.engine.pendingMeasurement.polarity, -1.0f);
    EXPECT_EQ(p.engine.measureGeneration, generation + 1);

    // A later re-plan reads the stored lag back.
    p.updateLatency();
    EXPECT_EQ(pendingDelays(p).second, 34);
    // Both amps have zero latency, so what is reported is the 54 samples of chain delay alone.
    EXPECT_EQ(p.getLatencySamples(), 54);
}

TEST(LatencyPlanProcessor, TheTestCaptureOverridesLatencyAndDryDelay)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.hostLatency = 0;
    // The dry delay of 45 applies although hostLatency is 0, which otherwise gives no dry delay,
    // and the processor counts as active with no model installed.
    p.setTestCapture(true, 123, 45);
    EXPECT_EQ(p.getLatencySamples(), 123);
    EXPECT_EQ(p.dryDelaySamples.load(), 45);
    EXPECT_TRUE(p.isActive());
    // Ending the capture returns to the normal plan, which is zero with empty slots; the given
    // numbers do not linger.
    p.setTestCapture(false, 0, 0);
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.dryDelaySamples.load(), 0);
}
} // namespace
