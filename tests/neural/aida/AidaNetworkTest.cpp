/*
 * Runs parsed networks over the stored input columns of the fixtures and compares them with the
 * stored outputs. render() is the common path: it resets the network, then feeds one sample at a
 * time. Further tests cover which in_skip values add the input to the output, and that a built
 * network neither allocates while running nor while resetting.
 */
#include "neural/aida/AidaParser.h"
#include "tests/neural/aida/AidaTestFiles.h"
#include "tests/neural/KernelSetParam.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
using aida_test::fixtureColumn;
using aida_test::fixtureDocument;

// Resetting first makes a render independent of whatever the network processed before, so one
// network can be rendered repeatedly and compared exactly.
std::vector<double> render(neural::AidaNetwork& network, const std::vector<double>& input)
{
    network.reset();
    std::vector<double> output;
    for (double x : input)
        output.push_back(network.forward(static_cast<float>(x)));
    return output;
}

using AidaNetworkOnKernels = kernel_test::OnEveryKernelSet;

TEST_P(AidaNetworkOnKernels, ReproducesTheTrainingFrameworkOnEveryFixture)
{
    for (const auto& name : aida_test::fixtureNames())
    {
        SCOPED_TRACE(name);
        auto network = neural::parseAidaNetwork(fixtureDocument(name));
        ASSERT_NE(network, nullptr);
        const auto input = fixtureColumn(name, "x");
        const auto expected = fixtureColumn(name, "y");
        // Equal lengths are required because the loop below indexes expected by the output's
        // length.
        ASSERT_EQ(input.size(), expected.size());

        const auto output = render(*network, input);
        double worst = 0.0;
        for (size_t i = 0; i < output.size(); ++i)
            worst = std::max(worst, std::abs(output[i] - expected[i]));
        EXPECT_LE(worst, 1e-5);
        std::ostringstream text;
        text << std::scientific << worst;
        // Stores the largest error with the test results, so it can be read even when the limit is
        // met.
        RecordProperty(name + "_max_error", text.str());

        // State carries between steps and reset forgets all of it.
        EXPECT_EQ(render(*network, input), output);
    }
}

INSTANTIATE_ON_EVERY_KERNEL_SET(AidaNetworkOnKernels);

TEST(AidaNetwork, InputSkipOfOneAddsTheInputAndOtherValuesAddNothing)
{
    const auto input = fixtureColumn("keras_lstm", "x");
    const auto reference = fixtureColumn("keras_lstm", "y");
    struct Case
    {
        nlohmann::json skip;
        bool adds;
    };
    // Only the number 1 switches the skip on, whether written as an integer or as 1.0. The string
    // "1", true and null don't count as 1, and 2 doesn't scale the input.
    const Case cases[] = {{1, true}, {1.0, true}, {0, false}, {2, false}, {"1", false}, {true, false}, {nullptr, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skip.dump());
        auto document = fixtureDocument("keras_lstm");
        document["in_skip"] = c.skip;
        auto network = neural::parseAidaNetwork(document);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->addsInputToOutput(), c.adds);
        const auto output = render(*network, input);
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(output[i], reference[i] + (c.adds ? input[i] : 0.0), 1e-5) << "step " << i;
    }
}

TEST(AidaNetwork, ForwardAndResetAllocateNothing)
{
    for (const auto& name : aida_test::fixtureNames())
    {
        SCOPED_TRACE(name);
        auto network = neural::parseAidaNetwork(fixtureDocument(name));
        ASSERT_NE(network, nullptr);
        // Collects all outputs. A NaN or infinity from any step stays in the sum, so one check at
        // the end covers all 512.
        float sum = 0.0f;
        // Parsing may allocate and therefore happens before the guarded block.
        EXPECT_NO_ALLOCATION({
            network->reset();
            for (int i = 0; i < 512; ++i)
                sum += network->forward(std::sin(0.05f * static_cast<float>(i)));
            network->reset();
        });
        EXPECT_TRUE(std::isfinite(sum));
    }
}
} // namespace
