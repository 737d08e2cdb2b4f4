/*
 * Renders five networks at once, one per thread, and holds each to its golden file, so state
 * shared between networks would show.
 */
#include "tests/neural/nam/NamTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(NamNetwork, SeparateNetworksRunOnSeparateThreadsConcurrent)
{
    const auto input = nam_test::monoWav(nam_test::fixture("input.wav"));
    const std::vector<std::string> models = {"standard", "lstm_2x8", "convnet_bn", "wavenet_gated", "standard"};
    std::vector<std::vector<float>> outputs(models.size());
    std::vector<std::thread> threads;
    // Each thread writes only its own element of outputs, sized beforehand, so no lock is needed;
    // i is captured by value because the loop moves on.
    for (std::size_t i = 0; i < models.size(); ++i)
        threads.emplace_back([&, i] {
            auto network = nam_test::buildFixture(models[i]);
            network->reset(48000.0, 64);
            outputs[i] = nam_test::render(*network, input, {64});
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < models.size(); ++i)
        EXPECT_LE(nam_test::maxAbsDifference(outputs[i], nam_test::monoWav(nam_test::fixture(models[i] + ".golden.wav"))), 1e-4) << models[i];
}
} // namespace
