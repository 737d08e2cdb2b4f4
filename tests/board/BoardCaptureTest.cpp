/*
 * Runs a board with a capture in slot 0 and a cabinet in slot 1 of its amp pedal and measures what
 * comes out. One test renders the same noise with and without the models, compares the two and
 * counts allocations while blocks are processed. The other sends a single impulse through a
 * half-wet chain and demands one peak, at the latency the board reports. Both load their files
 * before preparing, so the preparation already sees the loaded models.
 */
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using quorvane_test::BoardHarness;
using W = juce::AudioProcessor::WrapperType;

juce::File fileOf(const std::filesystem::path& path) { return juce::File(juce::String(path.string())); }

std::vector<float> noise(size_t n, unsigned seed, float amplitude)
{
    // The helper takes amplitude before seed, the reverse of this function. Both are plain
    // numbers, so a swapped call would still compile.
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

// Half a second of decaying noise: a cabinet's impulse response.
juce::File halfSecondCabinet()
{
    // 24000 samples at 48 kHz. The loop shrinks them with a time constant of 2400 samples, 50 ms,
    // so the last ones are scaled by about e^-10, or 0.00005.
    auto response = noise(24000, 11, 1.0f);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] *= std::exp(-static_cast<float>(i) / 2400.0f);
    return fileOf(model_files::writeWav("board-cabinet.wav", { response }, 48000.0));
}

TEST(BoardCapture, TheBoardPlaysACaptureAndACabinetWithoutAllocating)
{
    const auto input = noise(256 * 188, 3, 0.2f); // whole blocks, just over a second
    // Builds a fresh harness per call, so no state carries over from one render to the other.
    auto render = [&](bool withCapture, std::int64_t* allocations)
    {
        BoardHarness harness(W::wrapperType_VST3);
        auto& galdris = *harness.board->galdrisProcessor;
        if (withCapture)
        {
            EXPECT_TRUE(galdris.loadSlotFile(0, fileOf(quorvane_test::fixturePath("nam/standard.nam"))));
            EXPECT_TRUE(galdris.loadSlotFile(1, halfSecondCabinet()));
            galdris_test::setPlain(galdris, "engaged", 1.0f);
            EXPECT_TRUE(galdris.isActive());
        }
        harness.prepare(48000.0, 256);
        std::vector<float> left(input.size()), right(input.size());
        // Counting starts after loading, preparing and sizing the outputs, and is read before the
        // harness is torn down, so it covers just the processing loop.
        quorvane_test::AllocationGuard guard;
        for (size_t at = 0; at < input.size(); at += 256)
            harness.process(input.data() + at, input.data() + at, 256, left.data() + at, right.data() + at);
        *allocations = guard.count();
        return left;
    };
    std::int64_t allocations = 0;
    const auto bypassed = render(false, &allocations);
    const auto played = render(true, &allocations);
    EXPECT_NO_ALLOCATIONS(allocations);

    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        // An infinite sample would satisfy both greater-than checks below, so finiteness is tested
        // first.
        ASSERT_TRUE(std::isfinite(played[i])) << i;
        difference += std::abs(played[i] - bypassed[i]);
        energy += played[i] * played[i];
    }
    EXPECT_GT(energy / static_cast<double>(played.size()), 1e-4) << "the capture is heard";
    EXPECT_GT(difference / static_cast<double>(played.size()), 1e-2) << "and differs from the bypassed board";
}

TEST(BoardCapture, AHalfWetResampledIdentityCaptureAndCabinetGiveOnePeakAtTheBoardsLatency)
{
    // At 44.1 kHz on a 48 kHz board both models run behind rate converters; with Mix at 0.5
    // the dry path must wait for the whole chain, cabinet included, or the impulse doubles.
    BoardHarness harness(W::wrapperType_VST3);
    auto& galdris = *harness.board->galdrisProcessor;
    ASSERT_TRUE(galdris.loadSlotFile(0, fileOf(model_files::writeJson("identity44.nam", model_files::identityNam(44100.0)))));
    // The loader scales a cabinet by -18 dB x 48000 / its rate; this impulse undoes that.
    const float unit = static_cast<float>(1.0 / (std::pow(10.0, -0.9) * 48000.0 / 44100.0));
    // The lone sample is about 7.30: 10^0.9 is 7.94, times 44100 / 48000.
    ASSERT_TRUE(galdris.loadSlotFile(1, fileOf(model_files::writeWav("unit44.wav", { { unit } }, 44100.0))));
    for (auto [id, value] : { std::pair { "engaged", 1.0f }, { "mix", 0.5f }, { "gate", 0.0f }, { "normalise", 0.0f } })
        galdris_test::setPlain(galdris, id, value);
    // Runs the message loop for 20 ms, so that messages posted so far can be handled before the
    // board is prepared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    harness.prepare(48000.0, 256);

    const int ampLatency = galdris.engine.first.amp.current.load()->latencySamples();
    const int cabinetLatency = galdris.engine.first.cabinet.current.load()->latencySamples();
    // If either value were zero, the sum below could hold without both converters adding delay.
    ASSERT_GT(ampLatency, 0);
    ASSERT_GT(cabinetLatency, 0);
    const int latency = harness.board->getLatencySamples();
    EXPECT_EQ(latency, ampLatency + cabinetLatency);
    EXPECT_EQ(galdris.dryDelaySamples.load(), latency);

    constexpr size_t at = 4800;
    std::vector<float> input(9600, 0.0f);
    input[at] = 0.5f;
    auto [left, right] = harness.run(input, &input, 256);

    size_t peakAt = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i]) > std::abs(left[peakAt]))
            peakAt = i;
    EXPECT_EQ(peakAt, at + static_cast<size_t>(latency));
    // Each half brings about 0.25, so halves that missed each other would fail here.
    EXPECT_NEAR(left[peakAt], 0.5f, 0.05f) << "dry and wet halves add up";
    // Leaves 8 samples on either side of the peak for converter ringing. Adding 8 to i, not
    // subtracting it from peakAt, keeps the unsigned arithmetic from wrapping.
    for (size_t i = 0; i < left.size(); ++i)
        if (i + 8 < peakAt || i > peakAt + 8)
        {
            ASSERT_LT(std::abs(left[i]), 0.1f * std::abs(left[peakAt])) << "a second peak at " << i;
        }
    EXPECT_EQ(left, right);
}
} // namespace
