/*
 * Renders the golden models over one input recording and compares the result with stored reference
 * renders. The first test repeats this on each kernel set, while the others use buildFixture's
 * default path and check that block sizes do not matter and that the output is settled from the
 * first sample. A network is built, reset with a rate and a maximum block, and then rendered.
 */
#include "tests/neural/KernelSetParam.h"
#include "tests/neural/nam/NamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using neural::NamKernelPath;

using NamGoldenOnKernels = kernel_test::OnEveryKernelSet;

TEST_P(NamGoldenOnKernels, EveryFixtureMatchesItsReferenceRenderInBlocksOf64)
{
    const auto input = nam_test::monoWav(nam_test::fixture("input.wav"));
    ASSERT_EQ(input.size(), 144000u);
    const NamKernelPath path = namPath();
    const char* label = GetParam().name;
    for (const auto& model : nam_test::goldenModels())
        {
            const auto golden = nam_test::monoWav(nam_test::fixture(model + ".golden.wav"));
            auto network = nam_test::buildFixture(model, path);
            ASSERT_TRUE(network) << model;
            network->reset(48000.0, 64);
            const auto output = nam_test::render(*network, input, {64});
            // Has to stop the test on a mismatch, because the loop below indexes golden by the
            // output's length.
            ASSERT_EQ(output.size(), golden.size());
            std::size_t worstAt = 0;
            double worst = 0.0;
            for (std::size_t i = 0; i < output.size(); ++i)
                if (const double d = std::abs(static_cast<double>(output[i]) - golden[i]); !(d <= worst))
                {
                    worst = d;
                    worstAt = i;
                }
            EXPECT_LE(worst, 1e-4) << model << " with " << label << ": worst at sample " << worstAt << " ("
                                   << output[worstAt] << " vs " << golden[worstAt] << ")";
        }
}

INSTANTIATE_ON_EVERY_KERNEL_SET(NamGoldenOnKernels);

TEST(NamGolden, OutputDoesNotDependOnTheBlockPatternOrMaxBlock)
{
    const auto input = nam_test::monoWav(nam_test::fixture("input.wav"));
    for (const auto& model : nam_test::goldenModels())
    {
        const auto golden = nam_test::monoWav(nam_test::fixture(model + ".golden.wav"));
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 4096);
        const auto mixed = nam_test::render(*network, input, {1, 7, 64, 500, 4096, 3, 129, 2048, 63});
        EXPECT_LE(nam_test::maxAbsDifference(mixed, golden), 1e-4) << model;

        // Reuses the network that has just rendered, so reset must also clear its history, or this
        // pass would start from the end of the last one.
        network->reset(48000.0, 64);
        const auto blocks64 = nam_test::render(*network, input, {64});
        // Tighter than the 1e-4 against the reference, since both renders come from the same
        // network and differ just in how the input is split.
        EXPECT_LE(nam_test::maxAbsDifference(mixed, blocks64), 1e-6) << model;
    }
}

TEST(NamGolden, PrewarmSettlesTheSilenceOutputBeforeTheFirstSample)
{
    const auto input = nam_test::monoWav(nam_test::fixture("input.wav"));
    // 12000 samples. The loop below confirms the silence first, as the flatness check means
    // nothing otherwise.
    const std::size_t silence = 48000 / 4;
    for (std::size_t i = 0; i < silence; ++i)
        ASSERT_EQ(input[i], 0.0f) << "the input's leading 0.25 s are silent";
    for (const auto& model : nam_test::goldenModels())
    {
        const auto golden = nam_test::monoWav(nam_test::fixture(model + ".golden.wav"));
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        const auto output = nam_test::render(*network, input, {64});
        // A model may hold a constant offset in silence, so the spread is checked rather than the
        // level, which is compared with the reference at the first sample.
        const auto [low, high] = std::minmax_element(output.begin(), output.begin() + silence);
        EXPECT_LE(*high - *low, 1e-6) << model;
        EXPECT_NEAR(output[0], golden[0], 1e-4) << model;
    }
}
} // namespace
