/*
 * Follows an impulse response from the bytes of a WAV file to the samples it plays, and checks
 * what a block with a non-finite sample does to it. Some tests write a small WAV and load it
 * through buildImpulseResponse, others construct the model directly from taps. Where audio is
 * played, reset with the host rate and block size comes before process.
 */
#include "neural/dsp/ImpulseResponse.h"
#include "neural/dsp/WavFile.h"
#include "tests/neural/dsp/WavBytes.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace wav_bytes;

namespace
{
TEST(ImpulseResponse, BuildsFromAWavWithRawTapsRateAndChannels)
{
    // Stereo 24-bit at 44.1 kHz; left and right differ, and the values are taken as stored
    // (a response whose peak is far from 1 is not normalised).
    const std::vector<std::uint32_t> left = {0x100000, 0x000000, 0xF00000, 0x080000};
    const std::vector<std::uint32_t> right = {0x000000, 0x020000, 0x000000, 0xFE0000};
    Bytes samples;
    // The samples are interleaved, one left and one right for each frame.
    for (std::size_t i = 0; i < left.size(); ++i)
        samples.u24(left[i]).u24(right[i]);
    const auto path = writeFile("cab.wav", riff(Bytes().append(fmtChunk({1, 2, 44100, 24})).append(chunk("data", samples))));

    const auto ir = neural::buildImpulseResponse(path);
    EXPECT_EQ(ir->expectedSampleRate(), 44100.0);
    EXPECT_EQ(ir->numOutputChannels(), 2);
    EXPECT_EQ(ir->latencySamples(), 0);
    // The host rate differs from the 44100 of the file, yet the taps are expected unchanged below,
    // so process itself does no resampling.
    ir->reset(48000.0, 64);

    std::vector<float> in(8, 0.0f), outLeft(8), outRight(8);
    in[0] = 1.0f;
    float* outs[] = {outLeft.data(), outRight.data()};
    const float* ins[] = {in.data()};
    ir->process(ins, outs, 8);
    // The non-zero taps are powers of two, which a float holds exactly, so no tolerance is needed.
    EXPECT_EQ(outLeft, (std::vector<float>{0.125f, 0.0f, -0.125f, 0.0625f, 0, 0, 0, 0}));
    EXPECT_EQ(outRight, (std::vector<float>{0.0f, 0.015625f, 0.0f, -0.015625f, 0, 0, 0, 0}));
}

TEST(ImpulseResponse, AWavWithoutARatePlaysAtTheHostRate)
{
    // The third field of the format is the sample rate, set to 0 here.
    const auto path = writeFile("norate.wav", riff(Bytes().append(fmtChunk({3, 1, 0, 32})).append(chunk("data", Bytes().f32(0.5f)))));
    const auto ir = neural::buildImpulseResponse(path);
    // A rate of zero or less stands for "not stated", and the test leaves open which such value is
    // used.
    EXPECT_LE(ir->expectedSampleRate(), 0.0);
    EXPECT_EQ(ir->numOutputChannels(), 1);
}

TEST(ImpulseResponse, TheBuilderPassesOnTheReadersRefusal)
{
    const auto path = writeFile("nan.wav", riff(Bytes().append(fmtChunk({3, 1, 48000, 32}))
                                                    .append(chunk("data", Bytes().f32(std::numeric_limits<float>::quiet_NaN())))));
    // The reader's own exception type must arrive unchanged.
    EXPECT_THROW(neural::buildImpulseResponse(path), neural::WavError);
}

TEST(ImpulseResponse, ANonFiniteBlockIsSilencedAndForgotten)
{
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0.0f, 0.2f);
    std::vector<float> taps(20000);
    for (auto& t : taps)
        t = gauss(random);
    neural::ImpulseResponse ir({taps}, 48000.0);
    ir.reset(48000.0, 256);

    std::vector<float> block(256, 0.1f), out(256);
    float* outs[] = {out.data()};
    // Fills the history with ordinary sound first, so that the check after the bad block also
    // shows whether this older input was dropped.
    ir.process(block.data(), outs, 256);
    block[17] = std::numeric_limits<float>::infinity();
    ir.process(block.data(), outs, 256);
    // One infinite sample among 256 silences the whole block, not just its own position.
    EXPECT_EQ(out, std::vector<float>(256, 0.0f));

    // Afterwards the response plays from silence, as after a reset: an impulse gives the taps.
    std::vector<float> impulse(80 * 256, 0.0f), response(impulse.size());
    impulse[0] = 1.0f;
    for (std::size_t at = 0; at < impulse.size(); at += 256)
    {
        float* o[] = {response.data() + at};
        ir.process(impulse.data() + at, o, 256);
    }
    // An infinity left in the history would spoil the following output for as long as the response
    // lasts, so every tap is compared.
    for (std::size_t n = 0; n < taps.size(); ++n)
        ASSERT_NEAR(response[n], taps[n], 1e-6f) << n;
}

TEST(ImpulseResponse, ProcessAllocatesNothing)
{
    neural::ImpulseResponse ir({std::vector<float>(96000, 0.01f), std::vector<float>(96000, -0.01f)}, 48000.0);
    ir.reset(48000.0, 64);
    std::vector<float> in(64, 0.5f), left(64), right(64);
    float* outs[] = {left.data(), right.data()};
    auto run = [&] {
        for (int block = 0; block < 200; ++block)
            ir.process(in.data(), outs, 64);
        in[3] = std::numeric_limits<float>::quiet_NaN(); // the guard's path too
        ir.process(in.data(), outs, 64);
        // Restores the input, so that another call of run would start from finite samples again.
        in[3] = 0.5f;
    };
    EXPECT_NO_ALLOCATION(run());
}
} // namespace
