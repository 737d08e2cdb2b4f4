/*
 * Checks the environment variables that put the tray into a chosen state. A HookRun builds a tray
 * over a small fixed library, sets one case's variables, applies the hooks and lets messages run,
 * all in its constructor, so each check in the table only reads the finished state. The last test
 * goes through the face instead, which opens the tray and applies the variables by itself. The
 * environment belongs to the whole process, so variables have to be cleared again after a run.
 */
#include "galdris_ui/tray/TrayStrings.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
using galdris_ui_test::ScopedVariable;
using galdris_ui_test::TrayRig;
using Names = std::vector<std::string>;

// HookRun clears exactly these names before and after a run. A variable used by a case but missing
// here would stay set for the runs that follow.
constexpr const char* kHookVariables[] = { "TOVREL_GALDRIS_TRAY_SEARCH", "TOVREL_GALDRIS_TRAY_CHIP", "TOVREL_GALDRIS_T3K_VIEW",
                                           "TOVREL_GALDRIS_TRAY_OPEN_PACK" };

// Packs "Duo Pack" (duo1, duo2), "Pack B" (b1, b2) and one whose name holds an inch mark (q1),
// and a single capture; only the duo captures have "duo" in their names.
void addHookLibrary(TrayRig& rig)
{
    // All six captures count as amps, which is where the 6 rows expected for "gear:amp" come from.
    // Adding a capture here shifts those counts and the row lists below.
    rig.addCapture("duo1.nam", "Duo Pack");
    rig.addCapture("duo2.nam", "Duo Pack");
    rig.addCapture("b1.nam", "Pack B");
    rig.addCapture("b2.nam", "Pack B");
    rig.addCapture("s1.nam", {});
    rig.addCapture("q1.nam", "Vintage 12\" Pack");
}

// The tray opened on slot 0 over the hook library, the variables set, then the hooks applied
// with the search field's change notifications counted (they arrive as messages).
struct HookRun
{
    explicit HookRun(std::vector<std::pair<const char*, const char*>> variables)
    {
        // Cleared before the tray exists, so a value inherited from the shell cannot shape the
        // baseline.
        for (const auto* name : kHookVariables)
            unsetenv(name);
        addHookLibrary(rig);
        rig.tray->openForSlot(0);
        baseline = rig.rowNames();
        auto& search = rig.tray->getSearch();
        // The init capture copies the field's present handler before the assignment replaces it,
        // so the tray still gets its notifications through forward. The lambda also holds this, so
        // a HookRun must stay where it was built.
        search.onTextChange = [this, forward = search.onTextChange]
        {
            ++notifications;
            forward();
        };
        for (const auto& [name, value] : variables)
            setenv(name, value, 1);
        // Zeroed just before the hooks, so that a check of changes counts only what they cause.
        rig.changes = 0;
        rig.tray->applyTestHooks();
        // The predicate is never true, so the loop runs for its full limit. Without this wait a
        // count of 0 would prove nothing, as a notification might still be queued.
        quorvane_test::pumpUntil([] { return false; }, 60);
    }
    ~HookRun()
    {
        for (const auto* name : kHookVariables)
            unsetenv(name);
    }

    TrayRig rig;
    Names baseline; // the rows before the hooks: the three packs closed
    int notifications = 0;
};

// Kind 0 marks a pack header. The grouped view has them and a list narrowed by a chip or a search
// does not, so this tells the two apart.
bool anyHeader(const galdris_ui::LibraryTray& tray)
{
    for (const auto& item : tray.getItems())
        if (item.kind == 0)
            return true;
    return false;
}

TEST(LibraryTrayHooks, EachVariablePutsTheTrayIntoItsState)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> variables;
        std::function<void(HookRun&)> check;
    } cases[] = {
        { "SEARCH fills the field and gives a flat list, without a notification",
          { { "TOVREL_GALDRIS_TRAY_SEARCH", "duo" } },
          [](HookRun& run)
          {
              auto& tray = *run.rig.tray;
              EXPECT_EQ(tray.getSearch().getText(), "duo");
              EXPECT_EQ(tray.getSearchText(), "duo");
              EXPECT_EQ(run.rig.rowNames(), (Names { "duo1.nam", "duo2.nam" }));
              for (const auto& item : tray.getItems())
                  EXPECT_TRUE(item.flat);
              EXPECT_EQ(run.notifications, 0);
              EXPECT_EQ(run.rig.changes, 0);
          } },
        { "CHIP fav without favourites shows its sentence",
          { { "TOVREL_GALDRIS_TRAY_CHIP", "fav" } },
          [](HookRun& run)
          {
              EXPECT_EQ(run.rig.tray->getChipKey(), "fav");
              EXPECT_TRUE(run.rig.tray->getItems().empty());
              EXPECT_EQ(run.rig.tray->emptyListText(), juce::String(galdris_ui::trayStrings::noFavoritesYet));
          } },
        { "CHIP of a gear type present narrows the list",
          { { "TOVREL_GALDRIS_TRAY_CHIP", "gear:amp" } },
          [](HookRun& run)
          {
              EXPECT_EQ(run.rig.tray->getChipKey(), "gear:amp");
              EXPECT_EQ(run.rig.tray->getItems().size(), 6u);
              EXPECT_FALSE(anyHeader(*run.rig.tray));
          } },
        { "CHIP of a gear type nobody has falls back to ALL",
          { { "TOVREL_GALDRIS_TRAY_CHIP", "gear:zither" } },
          [](HookRun& run)
          {
              // An unknown gear type must not leave an empty list behind: the key returns to "all"
              // and the grouped rows stay as they were.
              EXPECT_EQ(run.rig.tray->getChipKey(), "all");
              EXPECT_EQ(run.rig.rowNames(), run.baseline);
          } },
        { "SEARCH with CHIP fav: nothing matches",
          { { "TOVREL_GALDRIS_TRAY_SEARCH", "duo" }, { "TOVREL_GALDRIS_TRAY_CHIP", "fav" } },
          [](HookRun& run)
          {
              EXPECT_TRUE(run.rig.tray->getItems().empty());
              // The same empty favourites list as above, but with a search set the sentence is the
              // one about matches, not the one about having no favourites.
              EXPECT_EQ(run.rig.tray->emptyListText(), juce::String(galdris_ui::trayStrings::nothingMatches));
          } },
        { "OPEN_PACK A|B opens both packs; a quote character is a plain one",
          { { "TOVREL_GALDRIS_TRAY_OPEN_PACK", "Vintage 12\" Pack|Duo Pack" } },
          [](HookRun& run)
          {
              // The bar in the variable separates two pack names, while the "|" among the rows
              // stands for the single files label. Rows keep name order whatever the order in the
              // variable, and Pack B stays closed.
              EXPECT_EQ(run.rig.rowNames(), (Names { "Duo Pack", "duo1.nam", "duo2.nam", "Pack B", "Vintage 12\" Pack", "q1.nam", "|", "s1.nam" }));
          } },
        { "OPEN_PACK pieces are taken as they are",
          { { "TOVREL_GALDRIS_TRAY_OPEN_PACK", "Pack B| Duo Pack" } },
          [](HookRun& run)
          {
              // The second piece is " Duo Pack" with its leading space, which equals no pack name,
              // so only Pack B opens.
              EXPECT_EQ(run.rig.rowNames(), (Names { "Duo Pack", "Pack B", "b1.nam", "b2.nam", "Vintage 12\" Pack", "|", "s1.nam" }));
          } },
        { "OPEN_PACK with a name no pack has changes no row",
          { { "TOVREL_GALDRIS_TRAY_OPEN_PACK", "Nowhere" } },
          [](HookRun& run) { EXPECT_EQ(run.rig.rowNames(), run.baseline); } },
        { "T3K_VIEW shows TONE3000",
          { { "TOVREL_GALDRIS_T3K_VIEW", "browse" } },
          [](HookRun& run)
          {
              auto& tray = *run.rig.tray;
              EXPECT_TRUE(tray.isShowingTone3000());
              ASSERT_NE(tray.getPanel(), nullptr);
              EXPECT_TRUE(tray.getPanel()->isVisible());
              EXPECT_FALSE(tray.getList().isVisible());
              EXPECT_TRUE(galdris_ui::LibraryTray::lastSourceWasTone3000);
          } },
        { "T3K_VIEW set but empty still shows TONE3000",
          { { "TOVREL_GALDRIS_T3K_VIEW", "" } },
          [](HookRun& run)
          {
              // Being set is what counts here, not the value, so a test for a non-empty string
              // would break this case.
              EXPECT_TRUE(run.rig.tray->isShowingTone3000());
              ASSERT_NE(run.rig.tray->getPanel(), nullptr);
              EXPECT_TRUE(run.rig.tray->getPanel()->isVisible());
          } },
        { "nothing set keeps the library and its rows",
          {},
          [](HookRun& run)
          {
              EXPECT_FALSE(run.rig.tray->isShowingTone3000());
              EXPECT_EQ(run.rig.tray->getPanel(), nullptr);
              EXPECT_EQ(run.rig.rowNames(), run.baseline);
              EXPECT_EQ(run.rig.tray->getChipKey(), "all");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HookRun run(c.variables);
        c.check(run);
    }
}

// The rows are rebuilt at the end even when no variable is set: a chip chosen just before shows.
TEST(LibraryTrayHooks, TheRowsAreRebuiltWhenNothingIsSet)
{
    // This run has already applied the hooks once with nothing set. The chip is changed
    // afterwards, so only the second call can bring the narrowed rows.
    HookRun run({});
    run.rig.tray->setChipKey("gear:amp");
    run.rig.tray->applyTestHooks();
    EXPECT_FALSE(anyHeader(*run.rig.tray));
    EXPECT_EQ(run.rig.tray->getItems().size(), 6u);
}

// Through the face: TRAY opens the cabinet slot, then the tray's own variables act on it.
TEST(LibraryTrayHooks, TheFaceAppliesThemAfterOpeningTheTray)
{
    // The last source is static and outlives any one tray. Left true by another test, it would
    // open this tray on TONE3000.
    galdris_ui::LibraryTray::lastSourceWasTone3000 = false;
    galdris_ui_test::PedalRig pedal;
    ASSERT_TRUE(pedal.processor.library.importFile(galdris_ui_test::writeCabinet("room.wav").getFullPathName().toStdString(), {}).ok);
    // These must be set before the face is built, because the checks read the tray straight after
    // its constructor.
    const ScopedVariable tray("TOVREL_GALDRIS_TRAY", "cab");
    const ScopedVariable chip("TOVREL_GALDRIS_TRAY_CHIP", "recent");
    const ScopedVariable search("TOVREL_GALDRIS_TRAY_SEARCH", "room");
    galdris_ui::Face face(pedal.processor, galdris_ui::Skin {});
    auto& opened = face.getTray();
    EXPECT_TRUE(opened.isVisible());
    EXPECT_EQ(opened.currentSlot(), 1);
    EXPECT_EQ(opened.getChipKey(), "recent");
    EXPECT_EQ(opened.getSearch().getText(), "room");
    // The cabinet was imported but never loaded, so RECENT has nothing to offer although "room"
    // matches its name.
    EXPECT_EQ(opened.emptyListText(), juce::String(galdris_ui::trayStrings::nothingMatches));
    galdris_ui::LibraryTray::lastSourceWasTone3000 = false;
}
} // namespace
