/*
 * Checks what a running chain plays while the model in its amp or cabinet group is replaced. A
 * test publishes models with install, pushes samples through with runChain and compares the output
 * sample by sample; since the models just scale the input, the output shows how far a blend has
 * come. At 48 kHz a change takes 4800 samples of warm-up, with the old model heard, then 480
 * samples of cross-fade. A chain adopts a model at once on its first block, so tests of a change
 * run some audio before installing the second model.
 */
#include "tests/galdris/dsp/ChainStateTestSupport.h"
#include "tests/galdris/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using galdris::ChainState;
using namespace galdris_test;

// A running chain with the gate off, so its output is the models' signal itself.
struct ChainFixture
{
    explicit ChainFixture(int maxBlock = 512)
    {
        chain.gate = 0;
        chain.prepare({ 48000.0, maxBlock });
    }
    ChainState chain;
};

// Share of the new model in y = old + (new - old) x share, for old = a x in, new = b x in.
float shareOf(float y, float in, float a, float b) { return (y - a * in) / ((b - a) * in); }

TEST(ChainStateModelChange, OffGateWithoutModelsPassesTheMonoInputBitExactly)
{
    ChainFixture f;
    const auto left = noiseSignal(3000, 1), right = noiseSignal(3000, 2);
    std::vector<float> outL(3000), outR(3000);
    // One call of 3000 samples on a chain prepared for 512, so process must also take calls longer
    // than its maximum block.
    f.chain.process(left.data(), right.data(), outL.data(), outR.data(), 3000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(outL[i], (left[i] + right[i]) * 0.5f) << i;
        ASSERT_EQ(outR[i], outL[i]) << i;
    }
}

TEST(ChainStateModelChange, FirstBlockAfterResetPlaysANewModelAtOnce)
{
    ChainFixture f;
    runChain(f.chain, noiseSignal(1000, 3), 512);
    // Clearing running makes the next block count as a first one, so the model installed below has
    // no warm-up to wait for and the pending count is 0 before any more audio is processed.
    f.chain.running = false; // a pause in the audio
    install(f.chain, f.chain.amp, gainModel(2.0f));
    EXPECT_EQ(f.chain.pendingChangeSamples(), 0);
    const auto in = noiseSignal(600, 4);
    const auto out = runChain(f.chain, in, 512);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 2.0f * in[i]) << i;
}

TEST(ChainStateModelChange, NewModelWarmsUpSilentlyThenCrossFadesOverTenMilliseconds)
{
    const struct
    {
        // Calls are equal to, longer than and shorter than the prepared block. With 37 samples a
        // call, 129 calls end at 4773, so the cross-fade has to start 27 samples into the next one
        // instead of at a call's edge.
        int maxBlock, call;
    } cases[] = { { 512, 512 }, { 512, 1000 }, { 4096, 4096 }, { 64, 37 } };
    for (const auto& c : cases)
    {
        ChainFixture f(c.maxBlock);
        std::shared_ptr<ProbeRecord> oldRecord, newRecord;
        install(f.chain, f.chain.amp, gainModel(1.0f, &oldRecord));
        const std::vector<float> in(8000, 0.25f);
        runChain(f.chain, in, c.call);

        install(f.chain, f.chain.amp, gainModel(3.0f, &newRecord));
        EXPECT_EQ(f.chain.pendingChangeSamples(), 4800);
        const auto out = runChain(f.chain, in, c.call);
        // Sample 4800 is still purely old, as its share is (4800 - 4800) / 480 = 0. At 5040 the
        // share is 0.5, which gives 0.25 + 0.5 x (0.75 - 0.25) = 0.5.
        for (int i = 0; i <= 4800; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], 0.25f) << c.call << " warm-up " << i;
        for (int i = 4801; i < 5280; ++i)
            ASSERT_NEAR(shareOf(out[static_cast<size_t>(i)], 0.25f, 1.0f, 3.0f), (i - 4800) / 480.0f, 1e-5f)
                << c.call << " cross-fade " << i;
        for (size_t i = 5280; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.75f) << c.call << " " << i;

        // Both models ran through the 110 ms, then only the new one.
        const int oldCalls = oldRecord->processCalls.load();
        runChain(f.chain, in, c.call);
        EXPECT_EQ(oldRecord->processCalls.load(), oldCalls) << c.call;
        EXPECT_EQ(f.chain.amp.playing.load(), newRecord->address);
        EXPECT_EQ(f.chain.amp.incoming.load(), nullptr);
        EXPECT_EQ(f.chain.pendingChangeSamples(), 0);
    }
}

TEST(ChainStateModelChange, ANewerModelRestartsTheWarmUpButWaitsOutACrossFade)
{
    ChainFixture f(100);
    install(f.chain, f.chain.amp, gainModel(1.0f));
    const std::vector<float> in(100, 0.5f);
    runChain(f.chain, in, 100);

    install(f.chain, f.chain.amp, gainModel(2.0f));
    for (int i = 0; i < 20; ++i)
        runChain(f.chain, in, 100); // 2000 samples into the warm-up
    install(f.chain, f.chain.amp, gainModel(4.0f));
    EXPECT_EQ(f.chain.pendingChangeSamples(), 4800) << "the newest model will warm up in full";
    std::vector<float> out;
    for (int i = 0; i < 60; ++i)
    {
        const auto o = runChain(f.chain, in, 100);
        out.insert(out.end(), o.begin(), o.end());
    }
    // Had the 2000 samples already warmed up been credited to the newest model, the fade would
    // have begun at 2800.
    EXPECT_EQ(out[4800], 0.5f) << "warm-up restarted for the newest model";
    EXPECT_GT(out[4801], 0.5f);
    EXPECT_EQ(out[5280], 2.0f) << "the newest model plays";

    // Arriving during the cross-fade, a model waits for it to end, then warms up.
    install(f.chain, f.chain.amp, gainModel(8.0f));
    for (int i = 0; i < 49; ++i)
        runChain(f.chain, in, 100); // fadePos 4900
    install(f.chain, f.chain.amp, gainModel(0.5f));
    // Of the 5280 samples of this change 4900 are done, which leaves 380 of cross-fade, plus 4800
    // of warm-up for the waiting model: 5180.
    EXPECT_EQ(f.chain.pendingChangeSamples(), 480 + 9600 - 4900);
    out.clear();
    for (int i = 0; i < 120; ++i)
    {
        const auto o = runChain(f.chain, in, 100);
        out.insert(out.end(), o.begin(), o.end());
    }
    // The fade ends 380 samples in, but the waiting model starts with the next block, at 400; the
    // pending count above leaves out those 20 samples.
    EXPECT_EQ(out[399], 4.0f) << "the cross-fade to gain 8 ran to its end";
    EXPECT_EQ(out[400 + 4800], 4.0f) << "then the waiting model warmed up";
    EXPECT_LT(out[400 + 4801], 4.0f);
    EXPECT_EQ(out[400 + 5280], 0.25f);
}

TEST(ChainStateModelChange, PairedAmpAndCabinetChangeFadesOnTheSameSample)
{
    ChainFixture f(256);
    install(f.chain, f.chain.amp, gainModel(1.0f));
    ProbeSettings cab;
    cab.format = "IR";
    install(f.chain, f.chain.cabinet, probeModel(cab));
    const auto in = noiseSignal(256, 9);
    runChain(f.chain, in, 256);

    // The amp goes in one block before the cabinet: the warm-ups line up on the later one.
    install(f.chain, f.chain.amp, gainModel(2.0f));
    runChain(f.chain, in, 256);
    cab.gain = 3.0f;
    install(f.chain, f.chain.cabinet, probeModel(cab));
    std::vector<float> out;
    std::vector<float> input;
    for (int b = 0; b < 24; ++b)
    {
        const auto o = runChain(f.chain, in, 256);
        out.insert(out.end(), o.begin(), o.end());
        input.insert(input.end(), in.begin(), in.end());
    }
    for (size_t i = 0; i <= 4800; ++i)
        ASSERT_FLOAT_EQ(out[i], input[i]) << i;
    // The share is taken over the whole change from gain 1 to 6. Two separate linear fades would
    // multiply to (1 + s)(1 + 2s), which is 3 at s = 0.5, where one common fade gives 3.5. Quiet
    // samples are skipped because shareOf divides by the input and would magnify rounding.
    for (size_t i = 4801; i < 5280; ++i)
        if (std::abs(input[i]) > 0.01f)
        {
            ASSERT_NEAR(shareOf(out[i], input[i], 1.0f, 6.0f), static_cast<float>(i - 4800) / 480.0f, 1e-4f) << i;
        }
    for (size_t i = 5280; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 6.0f * input[i]) << i;

    float db = 0.0f;
    EXPECT_EQ(f.chain.swapLoudnessChange(&db), 1);
    EXPECT_NEAR(db, 20.0f * std::log10(6.0f), 0.05f) << "the pair's change, counted once";
}

TEST(ChainStateModelChange, SwapLoudnessChangeMeasuresTheWarmUp)
{
    const float sixDb = std::pow(10.0f, 6.0f / 20.0f);
    const struct
    {
        const char* what;
        bool change;
        float amplitude;
        int samplesBeforeRead;
        // 1 means db holds the measured change, -1 that there was a change but silence or too
        // short a warm-up left it unmeasured, and 0 that there is nothing to report.
        int status;
    } cases[] = {
        { "a louder model", true, 0.3f, 6000, 1 },
        { "a silent warm-up", true, 0.0f, 6000, -1 },
        { "read after 10 ms of warm-up", true, 0.3f, 480, -1 },
        { "no change", false, 0.3f, 6000, 0 },
    };
    for (const auto& c : cases)
    {
        ChainFixture f;
        install(f.chain, f.chain.amp, gainModel(1.0f));
        const auto in = noiseSignal(static_cast<size_t>(c.samplesBeforeRead), 11, c.amplitude);
        // This block makes the first model the playing one; without it the second would be adopted
        // at once, with no warm-up to measure.
        runChain(f.chain, noiseSignal(512, 12, c.amplitude), 512);
        if (c.change)
            install(f.chain, f.chain.amp, gainModel(sixDb));
        runChain(f.chain, in, 512);
        float db = -100.0f;
        EXPECT_EQ(f.chain.swapLoudnessChange(&db), c.status) << c.what;
        if (c.status == 1)
        {
            EXPECT_NEAR(db, 6.0f, 0.05f) << c.what;
        }
        EXPECT_EQ(f.chain.swapLoudnessChange(&db), 0) << c.what << ": reading consumes it";
    }
}

TEST(ChainStateModelChange, StatedLoudnessSetsTheLevelMatchGain)
{
    const struct
    {
        bool states;
        double loudnessDb;
        bool normalise;
        // The gain is 10^((-18 - loudness) / 20): a stated -12 dB gives -6 dB, or 0.501, and -24
        // dB gives +6 dB, or 1.995. With normalise off or no stated loudness it stays 1.
        float gain;
    } cases[] = {
        { true, -12.0, true, 0.5011872f },
        { true, -24.0, true, 1.9952623f },
        { true, -12.0, false, 1.0f },
        { false, 0.0, true, 1.0f },
    };
    for (const auto& c : cases)
    {
        ChainFixture f;
        f.chain.normalise = c.normalise;
        ProbeSettings s;
        s.statesLoudness = c.states;
        s.loudnessDb = c.loudnessDb;
        install(f.chain, f.chain.amp, probeModel(s));
        const auto in = noiseSignal(1024, 13);
        const auto out = runChain(f.chain, in, 512);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i] * c.gain, 1e-6f) << c.loudnessDb << " " << i;
    }

    // A new capture comes in at its own level-match gain after the cross-fade.
    ChainFixture f;
    install(f.chain, f.chain.amp, gainModel(1.0f));
    const std::vector<float> in(6000, 0.1f);
    runChain(f.chain, in, 512);
    ProbeSettings s;
    s.statesLoudness = true;
    s.loudnessDb = -6.0;
    install(f.chain, f.chain.amp, probeModel(s));
    // 6000 samples outlast the 5280 of the change, so the last one carries the new gain alone: -18
    // + 6 = -12 dB, or 0.251.
    const auto out = runChain(f.chain, in, 512);
    EXPECT_NEAR(out.back(), 0.1f * 0.2511886f, 1e-7f);
}
} // namespace
