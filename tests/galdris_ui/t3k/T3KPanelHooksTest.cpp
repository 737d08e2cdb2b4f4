// The panel's start-up variables over the offline fixture: the view or tone page they open, the
// browse chip, and the model they select. Every case runs in a process of its own (its own
// CTest test), with its variables set before the tray makes the panel.
#include "galdris_ui/t3k/TonePageStrings.h"
#include "tests/galdris_ui/t3k/T3KPanelHooksSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace galdris_ui_test;

TEST(T3KPanelHookValues, ModelValuesReadLikeStrtollAndTapListsSplitAtCommas)
{
    const struct
    {
        const char* text;
        std::int64_t value;
    } integers[] = {
        { " 12,+,15", 12 }, { "\t+15x", 15 }, { "-7", -7 }, { "+", 0 }, { "", 0 }, { "abc", 0 },
        { "0x20", 0 }, { "  42  ", 42 }, { "9223372036854775807", INT64_MAX }, { "99999999999999999999", INT64_MAX },
    };
    for (const auto& c : integers)
        EXPECT_EQ(T3KPanel::hookInteger(c.text), c.value) << '"' << c.text << '"';

    const struct
    {
        const char* text;
        std::vector<std::int64_t> items;
    } lists[] = {
        { "12,+,15", { 12, -1, 15 } },
        { " 12 , + ,, 15 ,", { 12, -1, 15 } }, // items trimmed, empty ones skipped
        { "+,+", { -1, -1 } },
        { "7x,abc", { 7, 0 } },
        { " , ", {} },
        { "\"12\"", { 0 } }, // no quote characters
    };
    for (const auto& c : lists)
        EXPECT_EQ(T3KPanel::tapItems(c.text), c.items) << '"' << c.text << '"';
}

struct ViewCase
{
    const char* name;
    const char* value;
    T3KPanel::View view;
    int openToneId; // 0: no tone open
    const char* note;
};

// Failures name the case.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class T3KPanelHookView : public ::testing::TestWithParam<ViewCase>
{
};

TEST_P(T3KPanelHookView, OpensTheNamedViewOrTonePage)
{
    const auto& c = GetParam();
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", c.value } });
    rig.start();
    (void) rig.finish();
    ASSERT_TRUE(rig.tray->isShowingTone3000());
    auto& panel = rig.panel();
    EXPECT_EQ(panel.currentView(), c.view);
    const auto& open = panel.tonePageState().tone();
    EXPECT_EQ(open.has_value() ? open->id : 0, c.openToneId);
    if (c.view == T3KPanel::tone)
    {
        EXPECT_EQ(panel.getBackView(), T3KPanel::mine);
    }
    EXPECT_EQ(panel.note, c.note);
    EXPECT_FALSE(panel.hookAddPending());
    EXPECT_EQ(panel.hookTapMode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, T3KPanelHookView,
    ::testing::Values(ViewCase { "splash", "splash", T3KPanel::splash, 0, "" },
                      ViewCase { "mine", "mine", T3KPanel::mine, 0, "" },
                      ViewCase { "browse", "browse", T3KPanel::browse, 0, "" },
                      ViewCase { "delete", "delete", T3KPanel::deletion, 0, "" },
                      ViewCase { "details42", "details:42", T3KPanel::tone, 42, "" },
                      // No number is tone 0, which the service does not send.
                      ViewCase { "detailsWithoutNumber", "details:", T3KPanel::tone, 0,
                                 galdris_ui::tonePageStrings::wrongTone },
                      // The view the tray chose for a signed-in session stays.
                      ViewCase { "other", "other", T3KPanel::mine, 0, "" }),
    [](const ::testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

TEST(T3KPanelHookChip, WithoutTheViewVariableNothingActs)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_CHIP", "amp" }, { "TOVREL_GALDRIS_T3K_ADD", "1" },
                   { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" }, { "TOVREL_GALDRIS_T3K_MODEL", "12" },
                   { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.start();
    EXPECT_TRUE(rig.finish().empty());
    // The tray stays on its library: the panel is never made.
    EXPECT_FALSE(rig.tray->isShowingTone3000());
    EXPECT_EQ(rig.tray->getPanel(), nullptr);

    // Nor does a panel shown later take them.
    rig.tray->setSource(true);
    auto& panel = rig.panel();
    panel.applyTestHooks();
    EXPECT_EQ(panel.toneLists().browseKey(), "all");
    EXPECT_FALSE(panel.hookAddPending());
    EXPECT_EQ(panel.hookTapMode(), 0);
    EXPECT_EQ(panel.tonePageState().selectedModelId, 0);
}

TEST(T3KPanelHookChip, AKeyNoChipCarriesIsStoredAndSelectsNone)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "browse" }, { "TOVREL_GALDRIS_T3K_CHIP", "zzz" } });
    rig.start();
    (void) rig.finish();
    auto& panel = rig.panel();
    ASSERT_EQ(panel.currentView(), T3KPanel::browse);
    EXPECT_EQ(panel.toneLists().browseKey(), "zzz");
    EXPECT_EQ(panel.toneLists().currentKey(), "zzz");
    ASSERT_EQ(panel.getChips().size(), 4u);
    for (const auto& chip : panel.getChips())
        EXPECT_NE(chip.key, "zzz") << chip.label;
}

TEST(T3KPanelHookChip, AKnownKeyIsTheBrowseViewsChip)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "browse" }, { "TOVREL_GALDRIS_T3K_CHIP", "pedal" } });
    rig.start();
    (void) rig.finish();
    EXPECT_EQ(rig.panel().toneLists().currentKey(), "pedal");
    EXPECT_EQ(rig.panel().toneLists().mineKey(), "down") << "the chip is the browse view's";
}

TEST(T3KPanelHookModel, TheLeadingIntegerOfTheListIsSelected)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "browse" }, { "TOVREL_GALDRIS_T3K_MODEL", " 12,+,15" } });
    rig.start();
    (void) rig.finish();
    EXPECT_EQ(rig.panel().tonePageState().selectedModelId, 12);
    EXPECT_EQ(rig.panel().hookTapMode(), 0) << "no taps without the preview variable";
}

TEST(T3KPanelHookModel, AnEmptyValueCountsAsSet)
{
    // Set but empty: the hooks run (an empty view names none), ADD is pending, the model reads as 0.
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "" }, { "TOVREL_GALDRIS_T3K_ADD", "" },
                   { "TOVREL_GALDRIS_T3K_PREVIEW", "" }, { "TOVREL_GALDRIS_T3K_MODEL", "" } });
    rig.start();
    (void) rig.finish();
    auto& panel = rig.panel();
    EXPECT_EQ(panel.currentView(), T3KPanel::mine);
    EXPECT_TRUE(panel.hookAddPending()) << "no tone page came to use it";
    EXPECT_EQ(panel.hookTapMode(), 1);
    EXPECT_EQ(panel.tonePageState().selectedModelId, 0);
}
} // namespace
