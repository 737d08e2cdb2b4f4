#pragma once

#include "galdris_ui/look/Accent.h"
#include "galdris_ui/t3k/ModelRow.h"
#include "galdris_ui/t3k/ToneLists.h"
#include "galdris_ui/t3k/TonePage.h"
#include "galdris_ui/t3k/TonePageLayout.h"
#include "galdris_ui/t3k/ToneRow.h"
#include "galdris_ui/tray/TrayButton.h"
#include "galdris_ui/widgets/HitAreas.h"
#include "galdris_ui/widgets/SearchEditor.h"

#include "t3k/records/Model.h"
#include "t3k/records/Tone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace galdris { class GaldrisProcessor; }
namespace galdris::t3k { class Session; }

namespace galdris_ui
{
// The in-pedal TONE3000 browser that the library tray shows as its second source. It talks to
// the service only through the process's one session, and follows the session's sign-in state:
// the splash while signed out, the user's own tones once signed in. Message thread only.
class T3KPanel : public juce::Component,
                 public juce::ListBoxModel,
                 public juce::ChangeListener,
                 public juce::Timer
{
public:
    enum View : int
    {
        splash = 0,
        mine = 1,
        browse = 2,
        tone = 3,
        deletion = 4,
    };

    // The chips, streams and rows of the tone lists (views 1 and 2).
    using Chip = ToneLists::Chip;
    using Stream = ToneLists::Stream;
    using StreamSpec = ToneLists::StreamSpec;
    using ToneRow = galdris_ui::ToneRow;

    // The rectangles the panel lays out and paints itself.
    struct Layout
    {
        juce::Rectangle<float> footer, poweredBy;
        juce::Rectangle<int> noteLine;
        juce::Rectangle<float> logo;
        juce::Rectangle<int> text, secondParagraph;
        juce::Rectangle<int> accountRow;
        juce::Rectangle<float> signOut, deleteAccount;
        juce::Rectangle<float> back, toneLogo, picture, info, viewOn;
    };

    T3KPanel(galdris::GaldrisProcessor& processor, Accent accent);
    ~T3KPanel() override;

    std::function<void(const std::string&)> onAdded;    // a model came into the library: its file name
    std::function<void()> onClose;                      // DONE
    std::function<void()> onBackToLibrary;              // NOT NOW on the splash
    std::function<void()> onChange;                     // library pictures were back-filled
    std::function<void(bool)> onPreviewLoaded;          // a preview was handed over: whether it plays
    std::function<void(const std::string&)> onKept;     // the slot's preview was kept: its file name
    std::function<void(const std::string&)> onPlayKept; // a clicked model is in the library already

    void show(View newView);
    View currentView() const { return view; }
    View getBackView() const { return backView; }
    // Opens a tone's page; BACK then leads to back (a tone page as back keeps the one before).
    void openTone(int toneId, View back);
    // The tone page's actions, as its rows and footer call them.
    void previewModel(std::int64_t modelId) { tonePage.previewModel(modelId); }
    void addSelected() { tonePage.addSelected(); }
    void addAll() { tonePage.addAll(); }
    void updateButtons() { tonePage.updateButtons(); }
    TonePage& tonePageState() { return tonePage; }
    const TonePage& tonePageState() const { return tonePage; }
    void showNote(const juce::String& text);
    // Asks the session to fetch the missing tone pictures of library entries.
    void backfillPictures();
    bool isSignedIn() const;
    // The panel's start-up test variables, read when called: a view or tone page, the browse
    // chip, an ADD and a scripted sequence of previews once the tone's models come. Nothing
    // unless the view variable is set.
    void applyTestHooks();
    // The scripted previews: performs the next item of the tap queue.
    void hookTapNext();
    // Polls every 50 ms, at most 200 times, until the slot plays the model as its preview; then
    // reports and goes on with the queue.
    void hookAwait(std::int64_t modelId, int tries);
    // Prints the two report lines of the panel's state when the report variable is set.
    void reportLayout(const juce::String& label);
    // A hook value's leading integer, as strtoll reads it (0 when no digit follows).
    static std::int64_t hookInteger(const juce::String& text);
    // The tap queue of a model list: ids in order, -1 for each "+"; empty items are skipped.
    static std::vector<std::int64_t> tapItems(const juce::String& text);
    int hookTapMode() const { return tapMode; }
    bool hookAddPending() const { return pendingAdd; }

    // The circular picture of a user: the picture at address when it has come, else the name's
    // initial on the dark accent.
    void drawAvatar(juce::Graphics& g, const juce::String& name, const juce::String& address,
                    juce::Rectangle<float> area);

    const Layout& layoutRecord() const { return rects; }
    TrayButton& primaryButton() { return primary; }
    TrayButton& secondButton() { return second; }
    TrayButton& doneButton() { return done; }
    TrayButton& addAllButton() { return addAllBtn; }
    SearchEditor& searchField() { return search; }
    juce::ListBox& listBox() { return list; }
    int backfillRequests() const { return backfills; }
    // The mail link of the deletion notice.
    static juce::String deletionLink();

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // The tone lists: reload every stream, ask for what is missing, send one list request, make a
    // chip's key current (nothing when it is already).
    void reloadStream();
    void loadStream(int page);
    void loadStreamPage(int index, const juce::String& path, int page);
    void selectChip(const std::string& key);
    ToneLists& toneLists() { return *lists; }
    const std::vector<Chip>& getChips() const { return chips; }

    int slot = 0;
    bool capturesSlot = true;
    juce::String note;     // error and failure line
    juce::String keptLine; // confirmation after a preview was kept

private:
    void layout();
    void syncHits();
    void signIn();
    void notNowOrCancel();
    void mail();
    void viewOnTone3000();
    bool canAddAll() const { return tonePage.canAddAll(); }
    void applyButtons(const TonePage::Buttons& buttons);
    // The tone page's zones as laid out, for its painter.
    TonePageLayout pageLayout() const;
    void paintChips(juce::Graphics& g);
    void paintEmptyState(juce::Graphics& g);
    void paintNoteLine(juce::Graphics& g);
    // The test hooks' point after a tone's models came: the pending ADD, then the taps.
    void hooksAfterModels();
    void startTapSequence();
    // ADD of the model the slot previews, as the footer's button does, between its two reports.
    void hookAdd();

    galdris::GaldrisProcessor& processor;
    Accent accent;
    std::shared_ptr<galdris::t3k::Session> session;
    TonePage tonePage; // the open tone, its models, previews and adding
    std::unique_ptr<juce::Drawable> wideLogo, narrowLogo;
    View view = mine;
    View backView = mine;
    bool loading = false; // the open tone is being fetched; the lists keep their own flag
    std::unique_ptr<ToneLists> lists;
    std::map<juce::String, juce::Image> avatars;
    juce::ListBox list;
    SearchEditor search;
    TrayButton primary { "SIGN IN TO TONE3000" };
    TrayButton second { "NOT NOW" };
    TrayButton done { "DONE" };
    TrayButton addAllBtn { "ADD ALL" };
    std::vector<Chip> chips;
    std::vector<std::unique_ptr<HitAreas::Hit>> hits;
    Layout rects;
    int backfills = 0;
    bool pendingAdd = false;           // test hook: ADD once when the models come
    int tapMode = 0;                   // test hook: 0 off, 1 taps only, 2 taps and a final ADD
    std::vector<std::int64_t> tapQueue; // test hook: models to preview in turn, -1 for an ADD

    JUCE_DECLARE_WEAK_REFERENCEABLE(T3KPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(T3KPanel)
};
} // namespace galdris_ui
