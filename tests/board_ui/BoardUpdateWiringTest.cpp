#include "tests/board_ui/BoardUiSupport.h"
#include "tovrel/TovrelUpdates.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// The editor's own update check, pointed at a versions document on disk and a cache of the
// test's own; switched off again afterwards, as every test main has it.
class BoardUpdateWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder("board-updates");
        cache = folder.getChildFile("update_check.json");
        versions = folder.getChildFile("versions.json");
        ASSERT_TRUE(versions.replaceWithText(
            R"({"products": {"quorvane-board": {"version": "1.2.14", "url": "https://example.invalid/get"}}})"));
        clearVariable("TOVREL_NO_UPDATE_CHECK");
        setVariable("TOVREL_UPDATE_CACHE", cache.getFullPathName());
        setVariable("TOVREL_VERSIONS_URL", versions.getFullPathName());
    }
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll(); // joins the check's job
        setVariable("TOVREL_NO_UPDATE_CHECK", "1");
        clearVariable("TOVREL_UPDATE_CACHE");
        clearVariable("TOVREL_VERSIONS_URL");
    }

    juce::File folder, cache, versions;
};

TEST_F(BoardUpdateWiring, TheCheckOfTheBoardReachesTheChipAndItsSnoozeTheCacheConcurrent)
{
    auto rig = makeEditor();
    auto& chip = rig.editor->getUpdateChip();
    ASSERT_TRUE(pumpUntil([&] { return chip.isVisible(); }, 10000));
    EXPECT_EQ(chip.getInfo().version, "1.2.14");

    chip.handleMenuResult(tovrel::UpdateChip::remindLaterItem);
    EXPECT_FALSE(chip.isVisible());
    const auto snoozed = tovrel::TovrelUpdates::readCache(cache)["snooze"]["quorvane-board"];
    EXPECT_EQ(snoozed["version"].toString(), "1.2.14");
    EXPECT_GT(static_cast<juce::int64>(snoozed["until"]), tovrel::TovrelUpdates::nowSeconds() + 604000);

    // The next editor the same day reads the snooze from the cache: no chip.
    auto next = makeEditor();
    pump(300);
    EXPECT_FALSE(next.editor->getUpdateChip().isVisible());
}

TEST_F(BoardUpdateWiring, AResultForAClosedEditorIsDroppedConcurrent)
{
    for (int round = 0; round < 5; ++round)
    {
        cache.deleteFile();
        auto rig = makeEditor();
        rig.editor.reset(); // before the job has answered, or after: either way nothing runs on it
        pump(round * 20);
    }
    juce::DeletedAtShutdown::deleteAll();
    pump(200);
    EXPECT_TRUE(tovrel::TovrelUpdates::readCache(cache)["products"].getDynamicObject() != nullptr);
}
} // namespace
