#include "board/BoardProcessor.h"
#include "board/EngineSpec.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace board_ui_test;

// A host thread automates every knob and switch each millisecond while the message loop runs
// the board: the tiles must follow without races and settle on the last values.
TEST(BoardTileConcurrent, HostAutomationWhileTheBoardRuns)
{
    auto rig = makeEditor();
    auto& tree = rig.board->parameters;
    std::vector<juce::RangedAudioParameter*> automated;
    for (const auto& spec : kEngineSpecs)
        for (const char* suffix : { "_k1", "_k2", "_k3", "_on" })
            automated.push_back(tree.getParameter(juce::String(spec.id) + suffix));
    for (auto* parameter : automated)
        ASSERT_NE(parameter, nullptr);

    std::atomic<bool> finished { false };
    std::thread host([&] {
        juce::Random random(24);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
        {
            for (auto* parameter : automated)
                parameter->setValueNotifyingHost(random.nextFloat());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        finished = true;
    });

    int frames = 0;
    while (! finished)
    {
        pump(30);
        rig.editor->createComponentSnapshot(rig.editor->getLocalBounds(), true, 0.5f);
        ++frames;
    }
    host.join();
    // Enough frames drawn while the host automated; a sanitized frame on a loaded machine can
    // take a fifth of a second.
    EXPECT_GT(frames, quorvane_test::sanitizedOr(10, 3));

    pump(300); // the attachments' async updates and one poll
    for (int kind = 0; kind < kNumEngines; ++kind)
    {
        auto& tile = rig.editor->getTile(kind);
        const juce::String id(kEngineSpecs[static_cast<size_t>(kind)].id);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(tile.getKnob(i).getValue(), tree.getRawParameterValue(id + "_k" + juce::String(i + 1))->load(), 1e-4) << id;
        const bool on = tree.getRawParameterValue(id + "_on")->load() > 0.5f;
        EXPECT_EQ(tile.isEngagedShown(), on) << id;
        EXPECT_EQ(tile.getFootSwitch().getToggleState(), on) << id;
    }
}
} // namespace
