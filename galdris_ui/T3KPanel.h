#pragma once

#include "galdris_ui/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// The in-pedal TONE3000 browser that the library tray shows as its second source. For now it
// is a frame with the tray's wiring and nothing inside: it paints nothing, is never signed in,
// and remembers the view it was asked for.
class T3KPanel : public juce::Component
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

    T3KPanel(galdris::GaldrisProcessor& processor, Accent accent);
    ~T3KPanel() override;

    std::function<void(const std::string&)> onAdded;    // a model came into the library: its file name
    std::function<void()> onClose;                      // DONE
    std::function<void()> onBackToLibrary;              // NOT NOW on the splash
    std::function<void()> onChange;                     // library pictures were back-filled
    std::function<void(bool)> onPreviewLoaded;          // a preview was handed over: whether it plays
    std::function<void(const std::string&)> onKept;     // the slot's preview was kept: its file name
    std::function<void(const std::string&)> onPlayKept; // a clicked model is in the library already

    int slot = 0;
    bool capturesSlot = true;
    juce::String note;     // error and failure line
    juce::String keptLine; // confirmation after a preview was kept

    void show(View newView);
    View currentView() const { return view; }
    void showNote(const juce::String& text);
    // Asks the session to fetch the missing tone pictures of library entries.
    void backfillPictures();
    // Whether the TONE3000 session is signed in.
    bool isSignedIn() const { return false; }
    // The panel's start-up test variables.
    void applyTestHooks() {}

    int backfillRequests() const { return backfills; }

private:
    galdris::GaldrisProcessor& processor;
    Accent accent;
    View view = mine;
    int backfills = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(T3KPanel)
};
} // namespace galdris_ui
