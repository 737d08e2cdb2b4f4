/*
 * Checks the factory that turns a kind number into an engine adapter, the rendering of the
 * adapters it makes, and the priming that runs an engine on silence. The factory tests go over
 * kinds 0 to 7 through the EngineAdapter interface, so a further kind would have to widen their
 * loops. The priming test puts CountingAdapter in place of a real engine; it notes the size of
 * each process call and what came in, and the test compares this with the expected block
 * arithmetic.
 */
#include "engines/EngineAdapter.h"
#include "engines/RavoltAdapter.h"
#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using quorvane_engines::EngineAdapter;

TEST(EngineFactory, MakesAnAdapterForEachOfTheEightKindsOnly)
{
    for (int kind : {-1, 8, 100, -1000})
        EXPECT_EQ(quorvane_engines::makeEngineAdapter(kind), nullptr) << kind;
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_NE(quorvane_engines::makeEngineAdapter(kind), nullptr) << kind;
    // Kind 0 has to be the Ravolt adapter. The owner returned by the factory is a temporary that
    // lives to the end of the full expression, long enough for the cast result to be compared with
    // null.
    EXPECT_NE(dynamic_cast<quorvane_engines::RavoltAdapter*>(
                  quorvane_engines::makeEngineAdapter(0).get()),
              nullptr);
}

TEST(EngineFactory, EveryAdapterRendersBothChannelsAfterPrepare)
{
    // Each kind must write every output sample of a block.
    std::vector<float> in(64, 0.25f), outL(64, -99.0f), outR(64, -99.0f);
    for (int kind = 0; kind < 8; ++kind)
    {
        auto adapter = quorvane_engines::makeEngineAdapter(kind);
        adapter->prepare(48000.0, 64);
        adapter->process(in.data(), in.data(), outL.data(), outR.data(), 64);
        for (size_t i = 0; i < 64; ++i)
        {
            // A sample that still holds the fill value was not written; ASSERT stops at the first
            // one instead of reporting each.
            ASSERT_NE(outL[i], -99.0f) << "kind " << kind << " sample " << i;
            ASSERT_NE(outR[i], -99.0f) << "kind " << kind << " sample " << i;
        }
    }
}

TEST(EngineFactory, EveryEngineRendersTheSameSamplesWhateverTheBlockSizes)
{
    // The engines compute their oscillators and clippers a chunk of frames ahead; how the host
    // cuts the stream into blocks must not show in a single sample.
    constexpr int kLength = 3000;
    const std::vector<float> inL = quorvane_test::uniformNoise(kLength, 0.8f, 11);
    const std::vector<float> inR = quorvane_test::uniformNoise(kLength, 0.8f, 12);
    // The sizes lie on both sides of 64 and include single frames. One round is 1562 frames, so
    // the 3000 take nearly two, and the last piece is cut from 333 to the 209 that remain.
    const std::vector<int> blocks = {1, 63, 64, 65, 7, 128, 200, 1, 700, 333};
    for (int kind = 0; kind < 8; ++kind)
        for (bool mono : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (mono ? " mono" : " stereo"));
            // Mono passes the same pointer for both channels, so an engine that treats a shared
            // input differently is covered too.
            const float* right = mono ? inL.data() : inR.data();
            auto whole = quorvane_engines::makeEngineAdapter(kind);
            auto pieces = quorvane_engines::makeEngineAdapter(kind);
            for (auto* adapter : {whole.get(), pieces.get()})
            {
                adapter->setControls(0.7f, 0.6f, 0.8f);
                // The 512 is no upper limit for process: whole takes 3000 frames in one call, and
                // pieces gets one of 700.
                adapter->prepare(48000.0, 512);
            }
            std::vector<float> wholeL(kLength), wholeR(kLength), piecesL(kLength), piecesR(kLength);
            whole->process(inL.data(), right, wholeL.data(), wholeR.data(), kLength);
            for (size_t b = 0, start = 0; start < kLength; ++b)
            {
                const int n = std::min(blocks[b % blocks.size()], kLength - static_cast<int>(start));
                pieces->process(inL.data() + start, right + start, piecesL.data() + start,
                                piecesR.data() + start, n);
                start += static_cast<size_t>(n);
            }
            ASSERT_EQ(wholeL, piecesL);
            ASSERT_EQ(wholeR, piecesR);
        }
}

// Counts the calls that priming makes and checks that every input it is given is silence.
class CountingAdapter final : public EngineAdapter
{
public:
    std::vector<int> calls;
    // -1 is none of the values the test sends, so a control that was never set shows.
    float controls[3] = {-1.0f, -1.0f, -1.0f};
    bool controlsBeforeProcess = false;
    bool inputsSilent = true;
    bool inputsShared = true;

    void prepare(double, int) override {}
    void reset() override {}
    void setControls(float c1, float c2, float c3) override
    {
        controls[0] = c1;
        controls[1] = c2;
        controls[2] = c3;
        // Rewritten on each call, so it ends up true only if the latest setControls came before
        // the first process.
        controlsBeforeProcess = calls.empty();
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        calls.push_back(n);
        // Compares the pointers, not the samples: priming is expected to pass one buffer for both
        // channels.
        inputsShared = inputsShared && inL == inR;
        for (int i = 0; i < n; ++i)
        {
            inputsSilent = inputsSilent && inL[i] == 0.0f && inR[i] == 0.0f;
            outL[i] = 1.0f; // dirty the outputs: they must not feed back into the input
            outR[i] = 1.0f;
        }
    }
};

TEST(EnginePriming, RendersAQuarterSecondInBlockSizedCalls)
{
    struct Case
    {
        double rate;
        int block;
        size_t calls;
        int fullCall;
        int lastCall;
    };
    // The number of calls is the quarter second divided by the block size and rounded up: 11025 /
    // 512 = 21.5 gives 22. The last row divides evenly and must not add an empty call.
    const Case cases[] = {
        {48000.0, 512, 24, 512, 224},  // 23 x 512 + 224 = 12000
        {44100.0, 512, 22, 512, 273},  // 21 x 512 + 273 = 11025
        {48000.0, 0, 12000, 1, 1},     // block 0: one sample per call
        {0.0, 512, 1, 1, 1},           // rate below 1 counts as 1 Hz: ceil(0.25) = 1 sample
        {48000.0, 12000, 1, 12000, 12000},
    };
    for (const auto& c : cases)
    {
        CountingAdapter adapter;
        quorvane_engines::primeEngine(adapter, c.rate, c.block, 0.1f, 0.2f, 0.3f);
        // An ASSERT, because front() and back() below need a vector that is not empty.
        ASSERT_EQ(adapter.calls.size(), c.calls) << c.rate << " / " << c.block;
        long long total = 0;
        for (int n : adapter.calls)
            total += n;
        EXPECT_EQ(total, static_cast<long long>(std::ceil(std::max(c.rate, 1.0) * 0.25)));
        EXPECT_EQ(adapter.calls.front(), c.fullCall);
        EXPECT_EQ(adapter.calls.back(), c.lastCall);
        EXPECT_TRUE(adapter.controlsBeforeProcess);
        EXPECT_EQ(adapter.controls[0], 0.1f);
        EXPECT_EQ(adapter.controls[1], 0.2f);
        EXPECT_EQ(adapter.controls[2], 0.3f);
        EXPECT_TRUE(adapter.inputsSilent);
        EXPECT_TRUE(adapter.inputsShared);
    }
}
} // namespace
