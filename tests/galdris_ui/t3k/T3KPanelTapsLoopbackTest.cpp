// The scripted previews against the loopback service, where previews arrive later from the
// session's download thread: the taps poll until the slot plays, a pending ADD downloads the
// selected model, and a preview that never comes is given up after 200 polls of 50 ms.
#include "tests/galdris_ui/t3k/T3KPanelHooksSupport.h"

#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using namespace galdris_ui_test;

// Each of the 200 polls is a 50 ms timer; under a sanitizer on a loaded machine every one of
// them fires late, by about 5 ms when the machine is idle.
constexpr double kSlack = quorvane_test::sanitizedOr(1.0, 6.0);

TEST(T3KPanelTapsLoopback, TheTapsWaitForEachPreviewAndNoSecretIsPrinted)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" },
                   { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } },
                 true);
    rig.serveTone(42, { 12, 15 });
    rig.start();
    EXPECT_EQ(rig.panel().hookTapMode(), 2) << "the models come later";
    EXPECT_TRUE(rig.waitUntilTapsEnd(20000));
    const auto text = rig.finish();

    EXPECT_EQ(reportLabels(text), (std::vector<std::string> { "start", "tapped 12 playing", "before ADD", "after ADD",
                                                              "tapped 15 playing", "before ADD", "after ADD" }))
        << text;
    EXPECT_TRUE(rig.libraryKeeps(12));
    EXPECT_TRUE(rig.libraryKeeps(15));
    // The stored token travels in the requests only.
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    EXPECT_EQ(text.find("Bearer"), std::string::npos);
}

TEST(T3KPanelTapsLoopback, APendingAddDownloadsTheSelectedModelOnce)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_ADD", "1" },
                   { "TOVREL_GALDRIS_T3K_MODEL", "15" } },
                 true);
    rig.serveTone(42, { 12, 15 });
    rig.start();
    EXPECT_TRUE(rig.panel().hookAddPending());
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return rig.libraryKeeps(15); }, 10000));
    EXPECT_FALSE(rig.panel().hookAddPending());
    (void) rig.finish();
    EXPECT_FALSE(rig.libraryKeeps(12));

    // A second tone page does not add again.
    rig.panel().openTone(42, T3KPanel::mine);
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return ! rig.panel().tonePageState().isLoading(); }, 10000));
    quorvane_test::pumpUntil([] { return false; }, 200);
    int downloads = 0;
    for (const auto& raw : rig.server.requests())
        downloads += raw.rfind("GET /m/15.nam ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(downloads, 1);
}

// The polls hold a safe pointer: the panel going mid-wait ends the chain without a word.
TEST(T3KPanelTapsLoopback, ThePollsEndWithThePanel)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" },
                   { "TOVREL_GALDRIS_T3K_MODEL", "12,+" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } },
                 true);
    rig.serveTone(42, { 12, 15 }, { 12 });
    rig.start();
    ASSERT_TRUE(rig.waitForReport("start"));
    quorvane_test::pumpUntil([] { return false; }, 120); // a poll or two under way
    rig.tray.reset();
    quorvane_test::pumpUntil([] { return false; }, 300);
    const auto text = rig.finish();
    rig.server.release();
    EXPECT_EQ(reportLabels(text), std::vector<std::string> { "start" }) << text;
}

// About ten seconds: the preview of model 12 is never answered.
TEST(T3KPanelTapsSlow, AnUnansweredPreviewIsNotPlayingAfterTwoHundredPolls)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "1" },
                   { "TOVREL_GALDRIS_T3K_MODEL", "12,+" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } },
                 true);
    rig.serveTone(42, { 12, 15 }, { 12 });
    rig.start();
    ASSERT_TRUE(rig.waitForReport("start"));
    const auto started = std::chrono::steady_clock::now();
    const bool reported = rig.waitForReport("tapped 12 NOT PLAYING", 20000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool ended = rig.waitUntilTapsEnd();
    const auto text = rig.finish();
    rig.server.release();

    ASSERT_TRUE(reported) << text;
    EXPECT_GE(seconds, 10.0 - 1.0);
    EXPECT_LE(seconds, 10.0 + kSlack);
    EXPECT_TRUE(ended);
    EXPECT_EQ(reportLabels(text), (std::vector<std::string> { "start", "tapped 12 NOT PLAYING", "before ADD", "after ADD" }))
        << text;
    EXPECT_FALSE(rig.libraryKeeps(12));
}
} // namespace
