// The scripted previews over the offline fixture, on its tone 42 with models 12 and 15: the
// order of the report labels, the final ADD of "keep", the delay before the first tap, and what
// the library holds afterwards. Each case is a process of its own.
#include "tests/galdris_ui/t3k/T3KPanelHooksSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace galdris_ui_test;

struct TapCase
{
    const char* name;
    Variables variables; // besides the view "details:42"
    std::vector<std::string> labels;
    bool keeps12, keeps15;
};

const std::vector<std::string> kTwelvePlusFifteen { "start", "tapped 12 playing", "before ADD", "after ADD",
                                                    "tapped 15 playing" };

std::vector<std::string> plus(std::vector<std::string> labels, const std::vector<std::string>& more)
{
    labels.insert(labels.end(), more.begin(), more.end());
    return labels;
}

// Failures name the case.
void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

class T3KPanelTaps : public ::testing::TestWithParam<TapCase>
{
};

TEST_P(T3KPanelTaps, RunInOrderAndKeepWhatTheyAdd)
{
    const auto& c = GetParam();
    auto variables = c.variables;
    variables.push_back({ "TOVREL_GALDRIS_T3K_VIEW", "details:42" });
    HooksRig rig(variables, false);
    rig.start();
    // The fixture answers inside each request, so without a delay the whole sequence has run
    // by now, the message loop untouched: a model that cannot play is reported at once.
    const bool delayed = std::any_of(variables.begin(), variables.end(), [](const auto& v) {
        return std::string(v.first) == "TOVREL_GALDRIS_T3K_HOOK_DELAY_MS";
    });
    if (! delayed)
    {
        EXPECT_EQ(rig.panel().hookTapMode(), 0);
    }
    EXPECT_TRUE(rig.waitUntilTapsEnd());
    const auto text = rig.finish();

    EXPECT_EQ(reportLabels(text), c.labels) << text;
    EXPECT_EQ(rig.libraryKeeps(12), c.keeps12);
    EXPECT_EQ(rig.libraryKeeps(15), c.keeps15);
    EXPECT_EQ(rig.panel().currentView(), T3KPanel::tone);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, T3KPanelTaps,
    ::testing::Values(
        TapCase { "previewAddPreview",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "1" } },
                  kTwelvePlusFifteen, true, false },
        TapCase { "keepEndsWithAnAdd",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" } },
                  plus(kTwelvePlusFifteen, { "before ADD", "after ADD" }), true, true },
        TapCase { "hookDelayReportsLaidOut",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "1" }, { "TOVREL_GALDRIS_T3K_HOOK_DELAY_MS", "100" } },
                  { "start", "laid out", "tapped 12 playing", "before ADD", "after ADD", "tapped 15 playing" }, true,
                  false },
        TapCase { "missingModelAtOnce",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_MODEL", "99,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "1" } },
                  { "start", "tapped 99 NOT PLAYING", "tapped 15 playing" }, false, false },
        // An ADD with nothing previewed keeps nothing and the sequence goes on.
        TapCase { "addBeforeAnyPreview",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_MODEL", "+,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "1" } },
                  { "start", "before ADD", "after ADD", "tapped 15 playing" }, false, false },
        // Without a list the selected model, the tone's first, is tapped.
        TapCase { "withoutAListTheSelectedModel",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "1" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "1" } },
                  { "start", "tapped 12 playing" }, false, false },
        TapCase { "silentWithoutReport",
                  { { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" } }, {}, true,
                  true },
        TapCase { "anEmptyReportValuePrints",
                  { { "TOVREL_GALDRIS_T3K_REPORT", "" }, { "TOVREL_GALDRIS_T3K_MODEL", "12,+,15" },
                    { "TOVREL_GALDRIS_T3K_PREVIEW", "1" } },
                  kTwelvePlusFifteen, true, false }),
    [](const ::testing::TestParamInfo<TapCase>& param) { return std::string(param.param.name); });

// A tone page opened without the preview variable runs no taps, and a later tone page neither.
TEST(T3KPanelTapsOff, WithoutThePreviewVariableNoTapRuns)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_MODEL", "15" },
                   { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.start();
    EXPECT_TRUE(rig.finish().empty());
    EXPECT_EQ(rig.panel().tonePageState().selectedModelId, 15);
    EXPECT_FALSE(rig.processor.captureInfo().preview[0]);
}

// Once worked off, the taps are not armed again by the next tone page.
TEST(T3KPanelTapsOff, TheSequenceRunsOnce)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_MODEL", "12" },
                   { "TOVREL_GALDRIS_T3K_PREVIEW", "1" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.start();
    rig.panel().openTone(101, T3KPanel::mine);
    rig.panel().openTone(42, T3KPanel::mine);
    EXPECT_EQ(reportLabels(rig.finish()), (std::vector<std::string> { "start", "tapped 12 playing" }));
}
// The delayed first tap holds a safe pointer too.
TEST(T3KPanelTapsOff, ADelayedFirstTapIsDroppedWithThePanel)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_MODEL", "12" },
                   { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" }, { "TOVREL_GALDRIS_T3K_HOOK_DELAY_MS", "50" },
                   { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.start();
    rig.tray.reset();
    quorvane_test::pumpUntil([] { return false; }, 250);
    EXPECT_EQ(reportLabels(rig.finish()), std::vector<std::string> { "start" });
    EXPECT_FALSE(rig.libraryKeeps(12));
}
} // namespace
