/*
 * Drives a chain through being prepared again, destroyed, fed with NaN and changed while it plays.
 * Probe models stand in for real ones: each writes its calls and its destruction into a record
 * that outlives it, so the test can still look after the chain is gone. New models enter through
 * install, and running blocks afterwards carries the change from the old model to the new one.
 */
#include "tests/galdris/dsp/ChainStateTestSupport.h"
#include "tests/galdris/TestModels.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using galdris::ChainState;
using namespace galdris_test;

bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

TEST(ChainStateLifecycle, PreparingAgainPreparesTheCurrentModelsWithTheNewValues)
{
    ChainState chain;
    std::shared_ptr<ProbeRecord> ampRecord, cabRecord;
    // Installed before the first prepare, so the values must reach models that are already in
    // place.
    install(chain, chain.amp, gainModel(1.0f, &ampRecord));
    ProbeSettings cab;
    cab.format = "IR";
    install(chain, chain.cabinet, probeModel(cab, &cabRecord));
    chain.prepare({ 44100.0, 256 });
    for (const auto* r : { ampRecord.get(), cabRecord.get() })
    {
        EXPECT_EQ(r->preparedRate.load(), 44100.0);
        EXPECT_EQ(r->preparedBlock.load(), 256);
    }
    chain.prepare({ 96000.0, 0 });
    EXPECT_EQ(ampRecord->preparedRate.load(), 96000.0);
    EXPECT_EQ(ampRecord->preparedBlock.load(), 4096) << "a block size below 1 means 4096";
    // Both lengths follow the rate: at 96000 Hz, 9600 samples are 100 ms and 960 are 10 ms.
    EXPECT_EQ(chain.fadeLen, 9600);
    EXPECT_EQ(chain.xfadeLen, 960);
}

TEST(ChainStateLifecycle, DestructionFreesTheCurrentAndTheReplacedModels)
{
    std::shared_ptr<ProbeRecord> playing, replacing, never;
    {
        // The inner scope ends the chain's life before the records are read.
        ChainState chain;
        chain.prepare({ 48000.0, 512 });
        install(chain, chain.amp, gainModel(1.0f, &playing));
        runChain(chain, noiseSignal(512, 1), 512);
        install(chain, chain.amp, gainModel(2.0f, &replacing));
        runChain(chain, noiseSignal(512, 2), 512); // the first still plays: it stays in `replaced`
        install(chain, chain.cabinet, gainModel(1.0f, &never));
        // One block of 512 samples is too short to finish the change, so the first model must
        // still be alive here.
        ASSERT_FALSE(playing->destroyed.load());
    }
    for (const auto* r : { playing.get(), replacing.get(), never.get() })
        EXPECT_TRUE(r->destroyedOn(std::this_thread::get_id()));
}

TEST(ChainStateLifecycle, NonFiniteInputOrModelOutputLeavesNoStateBehind)
{
    // A block of NaN input poisons the gate's levels; a new model that turns NaN during its
    // warm-up poisons the loudness sums. The block end repairs both.
    ChainState chain;
    chain.prepare({ 48000.0, 512 });
    install(chain, chain.amp, gainModel(1.0f));
    const auto in = noiseSignal(512, 3);
    // A normal block first, so that the NaN block meets levels already in use.
    runChain(chain, in, 512);

    runChain(chain, std::vector<float>(512, std::numeric_limits<float>::quiet_NaN()), 512);
    EXPECT_TRUE(chain.gateState().isFinite());
    // The repair leaves the gate fully open, not closed, so the sound returns with the next block.
    EXPECT_EQ(chain.gateState().gateGain, 1.0f);
    EXPECT_TRUE(allFinite(runChain(chain, in, 512)));

    ProbeSettings faulty;
    // Counted in the model's own samples: the first block of 512 is clean and the second turns to
    // NaN at its index 488.
    faulty.nanAfter = 1000;
    install(chain, chain.amp, probeModel(faulty));
    for (int b = 0; b < 12; ++b)
    {
        runChain(chain, in, 512);
        ASSERT_TRUE(std::isfinite(chain.amp.oldPower + chain.amp.newPower)) << b;
        ASSERT_TRUE(std::isfinite(chain.amp.oldWeighting.memorySum() + chain.amp.newWeighting.memorySum())) << b;
    }
    float db = 0.0f;
    EXPECT_EQ(chain.swapLoudnessChange(&db), -1) << "nothing measurable was left";

    install(chain, chain.amp, gainModel(0.5f));
    // Eleven blocks are 5632 samples, about 117 ms, which is enough for the change to finish. The
    // block after them is then the new model alone, at half the input times the gate's gain.
    for (int b = 0; b < 11; ++b)
        runChain(chain, in, 512);
    const auto out = runChain(chain, in, 512);
    EXPECT_TRUE(allFinite(out));
    EXPECT_NEAR(out[100], 0.5f * in[100] * chain.gateState().gateGain, 1e-3f);
}

TEST(ChainStateLifecycle, ProcessAllocatesNothingThroughChangesFadesAndSwitches)
{
    if (! quorvane_test::AllocationGuard::counts())
        GTEST_SKIP() << "allocations are not counted in this build";
    ChainState chain;
    chain.prepare({ 48000.0, 256 });
    install(chain, chain.amp, gainModel(1.0f));
    ProbeSettings cab;
    cab.format = "IR";
    install(chain, chain.cabinet, probeModel(cab));
    // Each call passes 700 samples although the chain was prepared for 256, so blocks longer than
    // the prepared size are covered too.
    const auto in = noiseSignal(700, 4);
    // Sized here, so that the counted calls below allocate nothing of their own.
    std::vector<float> out(in.size());
    const auto blocks = [&](int count)
    {
        for (int b = 0; b < count; ++b)
            chain.process(in.data(), in.data(), out.data(), out.data(), static_cast<int>(in.size()));
    };
    EXPECT_NO_ALLOCATION(blocks(2));
    // Installing lies outside the counted part, as building a model allocates; the rule is for
    // process and the two queries at the end.
    install(chain, chain.amp, gainModel(2.0f));
    install(chain, chain.cabinet, probeModel(cab));
    EXPECT_NO_ALLOCATION(blocks(10)); // paired change
    install(chain, chain.amp, gainModel(3.0f));
    chain.ampon = false;
    chain.gate = 2;
    chain.ampBypassDelay.store(300);
    // Three calls are 2100 samples, about 44 ms, so the amp is switched off and on again soon
    // after its model was replaced.
    EXPECT_NO_ALLOCATION(blocks(3));
    chain.ampon = true;
    chain.cabon = false;
    EXPECT_NO_ALLOCATION(blocks(10));
    float db = 0.0f;
    EXPECT_NO_ALLOCATION(chain.swapLoudnessChange(&db));
    EXPECT_NO_ALLOCATION(chain.pendingChangeSamples());
}
} // namespace
