#pragma once

#include "t3k/records/Model.h"
#include "t3k/records/Tone.h"

#include <juce_graphics/juce_graphics.h>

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
// The TONE3000 panel's tone page as state and actions: the open tone and its models, which of
// them the library keeps and which one the slot plays, the preview of a clicked model, ADD and
// ADD ALL. It reaches the service only through the session and the pedal only through its
// processor; what it shows, the panel that owns it paints. Message thread only.
class TonePage
{
public:
    // Captions and states of the footer's ADD and ADD ALL buttons.
    struct Buttons
    {
        juce::String primaryCaption;
        bool primaryEnabled = false;
        juce::String addAllCaption;
        bool addAllEnabled = false;
        bool addAllShown = false; // canAddAll: the footer has three columns
    };

    // What the page shares with its panel: written by the tray and shown on every view.
    struct PanelState
    {
        int& slot;
        bool& capturesSlot;
        juce::String& note;
        juce::String& keptLine;
    };

    TonePage(galdris::GaldrisProcessor& processor, std::shared_ptr<galdris::t3k::Session> session, PanelState panel);
    ~TonePage();

    // The panel's side, set by the panel; an unset function is skipped.
    std::function<bool()> showsTone;                    // the panel shows the tone page
    std::function<void()> onOpening;                    // the page was emptied for a new tone: lay out, show
    std::function<void()> onLayout;                     // the tone or its models changed what is laid out
    std::function<void()> onRefresh;                    // list content and the panel to repaint
    std::function<void()> onRepaint;                    // the panel (and its list) to repaint
    std::function<void(int row)> onScrollToRow;         // bring a model's row into view
    std::function<void(const Buttons&)> onButtons;      // the footer's captions and states
    std::function<void()> onModelsArrived;              // after the models came (the test hooks' point)
    std::function<void(const std::string&)> onAdded;    // a model was downloaded: load it in the slot
    std::function<void(const std::string&)> onKept;     // the slot's preview was kept
    std::function<void(const std::string&)> onPlayKept; // a clicked model is in the library already
    std::function<void(bool)> onPreviewLoaded;          // a fetched preview was handed over

    // Empties the page and asks for the tone.
    void open(int toneId);

    const std::optional<::t3k::ui::Tone>& tone() const { return openTone; }
    const std::vector<::t3k::ui::Model>& toneModels() const { return models; }
    const juce::Image& picture() const { return tonePicture; }
    bool hasPicture() const { return openTone.has_value() && ! openTone->images.empty(); }
    bool isLoading() const { return loading; }

    // The tone is open and plays in this kind of slot.
    bool toneFitsSlot() const;
    // On the page, fitting, with two models or more.
    bool canAddAll() const;
    // The model id of the slot's preview, 0 without one.
    std::int64_t playingId() const;
    bool modelPlaying(std::int64_t modelId, const std::string& keptName) const;
    std::string keptFileName(std::int64_t modelId) const;
    void keptModelIds();

    Buttons buttons() const;
    void updateButtons();
    // ADD's click: keeps (or downloads) the model the slot previews.
    void primaryAction();

    void previewModel(std::int64_t modelId);
    void addSelected();
    void addAll();

    // The open tone's licence label ("CC BY", "TONE3000 LICENSE"); empty for none.
    juce::String licenceLabel() const;
    static juce::String licenceLabel(const juce::String& code);
    // "AMP  .  NAM  .  3 CAPTURES  .  CC BY".
    juce::String detailLine() const;
    // The hint sentence shows on the note line.
    bool showsHint() const { return toneFitsSlot() && ! models.empty(); }

    std::int64_t selectedModelId = 0;
    std::int64_t previewingModelId = 0;
    bool busy = false;
    int addTotal = 0, addDone = 0, addFailures = 0;

private:
    bool onPage(int serial) const;
    const ::t3k::ui::Model* findModel(std::int64_t modelId) const;
    bool slotHasPreview() const;
    bool isSlotPreview(const ::t3k::ui::Model& model) const;
    void toneArrived(int serial, int toneId, bool ok, const juce::var& value, const juce::String& error);
    void modelsArrived(int serial, bool ok, std::vector<::t3k::ui::Model> received, const juce::String& error);
    void addNext();
    void continueRun();
    void finishAdding(const std::string& name, bool kept);
    void refresh();
    void repaint();

    galdris::GaldrisProcessor& processor;
    std::shared_ptr<galdris::t3k::Session> session;
    PanelState panel;
    std::optional<::t3k::ui::Tone> openTone;
    std::vector<::t3k::ui::Model> models;
    juce::Image tonePicture;
    bool loading = false;
    int openSerial = 0; // which open a reply belongs to: a left or reopened page drops older replies
    std::map<std::int64_t, std::string> kept;
    std::vector<std::int64_t> addQueue;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TonePage)
    JUCE_DECLARE_NON_COPYABLE(TonePage)
};
} // namespace galdris_ui
