/*
 * Runs the page of a single tone: it loads the tone, its picture and its models, previews a model
 * in a slot, and adds one model or all of them to the library. open starts the chain, toneArrived
 * asks for the picture and the models, and modelsArrived fills the list; openSerial ties these
 * replies to the opening they belong to. addAll builds a queue that addNext works off one model at
 * a time, with continueRun between steps and finishAdding at the end. busy and previewingModelId
 * mark work under way, and buttons derives captions and enabled states from them, from the slot
 * and from the map of kept files. Outcomes leave through the panel's texts and the callbacks.
 */
#include "galdris_ui/t3k/TonePage.h"

#include "galdris/GaldrisProcessor.h"
#include "galdris/t3k/CatalogueFormats.h"
#include "galdris/t3k/Pictures.h"
#include "galdris/t3k/Session.h"
#include "galdris_ui/t3k/TonePageStrings.h"

#include <algorithm>

namespace galdris_ui
{
namespace
{
namespace strings = tonePageStrings;
using galdris::t3k::Session;

constexpr int tonePictureSize = 900;
constexpr const char* tone3000Service = "tone3000";
} // namespace

TonePage::TonePage(galdris::GaldrisProcessor& p, std::shared_ptr<Session> s, PanelState state)
    : processor(p), session(std::move(s)), panel(state)
{
}

TonePage::~TonePage() = default;

void TonePage::refresh()
{
    if (onRefresh)
        onRefresh();
}

void TonePage::repaint()
{
    if (onRepaint)
        onRepaint();
}

// True while the reply's tone is still the open one and the page is on show. Without a showsTone
// callback the page counts as shown.
bool TonePage::onPage(int serial) const { return serial == openSerial && (! showsTone || showsTone()); }

// Raising the serial makes replies for the previous tone fail their check. busy and
// previewingModelId are left alone, because they belong to requests still running, whose own
// callbacks clear them.
void TonePage::open(int toneId)
{
    ++openSerial;
    openTone.reset();
    models.clear();
    tonePicture = {};
    selectedModelId = 0;
    loading = true;
    panel.note.clear();
    panel.keptLine.clear();
    if (onOpening)
        onOpening();
    updateButtons();

    juce::WeakReference<TonePage> weak(this);
    const int serial = openSerial;
    session->getTone(toneId, [weak, serial, toneId](bool ok, juce::var value, juce::String error) {
        if (auto* page = weak.get())
            page->toneArrived(serial, toneId, ok, value, error);
    });
}

// Checks the reply, then starts the picture and model requests side by side, so either may be
// answered first. loading stays set on success, as modelsArrived ends it; the failure paths must
// clear it themselves.
void TonePage::toneArrived(int serial, int toneId, bool ok, const juce::var& value, const juce::String& error)
{
    if (! onPage(serial))
        return;
    if (! ok)
    {
        loading = false;
        panel.note = strings::toneFailed(error);
        repaint();
        return;
    }
    auto received = ::t3k::ui::readTone(value);
    // An id of 0 or less names no tone: an empty reply reads so, and must not open as if found.
    if (received.id != toneId || received.id <= 0)
    {
        loading = false;
        panel.note = strings::wrongTone;
        if (onLayout)
            onLayout();
        repaint();
        return;
    }
    openTone = std::move(received);
    if (onLayout)
        onLayout();

    juce::WeakReference<TonePage> weak(this);
    if (! openTone->images.empty())
        session->image(openTone->images.front(), tonePictureSize, [weak, serial](juce::Image image) {
            // Tests the serial but not whether the page is on show, so a picture that comes in
            // while the page is hidden is still there on return.
            auto* page = weak.get();
            if (page == nullptr || serial != page->openSerial || ! page->openTone.has_value())
                return;
            page->tonePicture = galdris::t3k::trimUniformBorder(image);
            page->repaint();
        });

    const bool a2Only = openTone->format.equalsIgnoreCase("nam");
    session->modelsPage(toneId, a2Only, 1, std::make_shared<std::vector<::t3k::ui::Model>>(),
                        [weak, serial](bool done, std::vector<::t3k::ui::Model> list, juce::String failure) {
                            if (auto* page = weak.get())
                                page->modelsArrived(serial, done, std::move(list), failure);
                        });
    repaint();
}

void TonePage::modelsArrived(int serial, bool ok, std::vector<::t3k::ui::Model> received, const juce::String& error)
{
    if (! onPage(serial) || ! openTone.has_value())
        return;
    loading = false;
    models = std::move(received);
    // A failure after some models were received shows those models without a note; only an empty
    // list reports the error.
    if (! ok && models.empty())
        panel.note = strings::modelsFailed(error);
    // Must come before updateButtons, which counts the models that have no kept file.
    keptModelIds();
    // Falls back to the first model only when nothing is selected, so a choice already made
    // survives.
    if (selectedModelId == 0 && ! models.empty())
        selectedModelId = models.front().id;
    if (onLayout)
        onLayout();
    updateButtons();
    refresh();
    if (onModelsArrived)
        onModelsArrived();
}

// Also stands in for a check that a tone is open: previewModel and addSelected dereference
// openTone on the strength of it.
bool TonePage::toneFitsSlot() const
{
    if (! openTone.has_value())
        return false;
    return galdris::t3k::formatKind(openTone->format.toStdString()) == (panel.capturesSlot ? 1 : 2);
}

bool TonePage::canAddAll() const
{
    return (! showsTone || showsTone()) && toneFitsSlot() && models.size() >= 2;
}

bool TonePage::slotHasPreview() const
{
    // The range test comes first because it guards the array index; a slot outside 0 to 3 simply
    // has no preview.
    return panel.slot >= 0 && panel.slot <= 3
        && processor.slotStates[static_cast<size_t>(panel.slot)].previewPath.isNotEmpty();
}

// Returns 0 when the slot holds no preview, so callers must treat 0 as nothing playing and not as
// a model id.
std::int64_t TonePage::playingId() const
{
    return slotHasPreview() ? processor.slotStates[static_cast<size_t>(panel.slot)].source.modelId : 0;
}

bool TonePage::isSlotPreview(const ::t3k::ui::Model& model) const
{
    return slotHasPreview() && playingId() == model.id;
}

// A preview is recognised by its model id, a kept file by its name. The name only counts while the
// panel's slot has no preview, and it is then compared with the names of all slots, not just the
// panel's.
bool TonePage::modelPlaying(std::int64_t modelId, const std::string& keptName) const
{
    if (modelId != 0 && slotHasPreview() && playingId() == modelId)
        return true;
    if (keptName.empty() || slotHasPreview())
        return false;
    const auto name = juce::String::fromUTF8(keptName.c_str());
    return std::any_of(processor.slotNames.begin(), processor.slotNames.end(),
                       [&name](const juce::String& loaded) { return loaded == name; });
}

// An empty result means the model is not in the library; buttons and addAll rely on that.
std::string TonePage::keptFileName(std::int64_t modelId) const
{
    const auto found = kept.find(modelId);
    return found != kept.end() ? found->second : std::string();
}

// Rebuilds the map from the whole library instead of patching it, so removed entries vanish too.
// Entries of other services are skipped because their ids could coincide, and if two entries share
// a model id, the later one wins.
void TonePage::keptModelIds()
{
    kept.clear();
    for (const auto& entry : processor.library.entries())
        if (entry.source.service == tone3000Service)
            kept[entry.source.modelId] = entry.fileName;
}

// The pointer leads into models and is valid only until that list changes, which open and
// modelsArrived both do.
const ::t3k::ui::Model* TonePage::findModel(std::int64_t modelId) const
{
    const auto found = std::find_if(models.begin(), models.end(), [modelId](const auto& m) { return m.id == modelId; });
    return found != models.end() ? &*found : nullptr;
}

TonePage::Buttons TonePage::buttons() const
{
    Buttons b;
    const bool fits = toneFitsSlot();
    // Without an open tone the caption is still one of the add texts, but the button is disabled,
    // since toneFitsSlot is false then.
    if (busy)
        b.primaryCaption = strings::adding;
    else if (! openTone.has_value() || fits)
        b.primaryCaption = canAddAll() ? strings::add : strings::addToLibrary;
    else
        b.primaryCaption = strings::notForThisSlot;

    const auto playing = playingId();
    // The primary button adds what is playing, so it needs a preview whose model is in this tone's
    // list; a preview from another tone does not enable it.
    const bool listedPlays = playing != 0 && findModel(playing) != nullptr;
    b.primaryEnabled = ! busy && previewingModelId == 0 && fits && listedPlays;

    const auto notKept = (int) std::count_if(models.begin(), models.end(),
                                             [this](const auto& m) { return keptFileName(m.id).empty(); });
    if (addTotal < 1)
        b.addAllCaption = notKept > 0 ? strings::addAllCount(notKept) : juce::String(strings::allInLibrary);
    else
        b.addAllCaption = strings::addingCount(juce::jmin(addTotal, addDone + 1), addTotal);
    b.addAllEnabled = ! busy && previewingModelId == 0 && fits && notKept >= 1;
    b.addAllShown = canAddAll();
    return b;
}

void TonePage::updateButtons()
{
    if (showsTone && ! showsTone())
        return;
    if (onButtons)
        onButtons(buttons());
}

void TonePage::primaryAction()
{
    if (const auto playing = playingId(); playing != 0)
    {
        // addSelected works on the selection, so it is moved to the playing model first. As that
        // model is the slot's preview, it is then kept without a download.
        selectedModelId = playing;
        addSelected();
    }
}

void TonePage::previewModel(std::int64_t modelId)
{
    // One preview at a time, and none during an add. The flag set below holds off further calls
    // until the callback clears it.
    if (busy || previewingModelId != 0 || ! toneFitsSlot() || modelId == 0)
        return;
    const auto* model = findModel(modelId);
    if (model == nullptr || isSlotPreview(*model))
        return;

    selectedModelId = modelId;
    previewingModelId = modelId;
    panel.note.clear();
    panel.keptLine.clear();
    updateButtons();
    repaint();

    juce::WeakReference<TonePage> weak(this);
    // The slot is remembered at the time of the request, so the capture goes where it was asked
    // for even if the panel's slot changes meanwhile.
    const int slotNow = panel.slot;
    session->fetchPreview(*openTone, *model, processor.library, [weak, slotNow](Session::PreviewFetch fetch) {
        auto* page = weak.get();
        if (page == nullptr)
            return;
        // Cleared before anything else, since updateButtons below disables the buttons while a
        // preview is pending.
        page->previewingModelId = 0;
        // There are three outcomes: the model is already a kept file and is played from there, or
        // handed to onAdded if onPlayKept is not set; its bytes were fetched and go into the slot;
        // or the fetch failed and its error becomes the note.
        if (! fetch.keptFile.empty())
        {
            page->keptModelIds();
            if (page->onPlayKept)
                page->onPlayKept(fetch.keptFile);
            else if (page->onAdded)
                page->onAdded(fetch.keptFile);
        }
        else if (fetch.ok)
        {
            const bool loaded = page->processor.previewCapture(slotNow, fetch.fileName, std::move(fetch.bytes),
                                                               fetch.source, std::move(fetch.picture));
            if (! loaded)
                page->panel.note = page->processor.notice;
            if (page->onPreviewLoaded)
                page->onPreviewLoaded(loaded);
            const auto& list = page->models;
            // If another tone has been opened since, the model is not in the list and nothing
            // scrolls. The id comes from fetch.source, which is why that is not moved from above.
            const auto row = std::find_if(list.begin(), list.end(),
                                          [&fetch](const auto& m) { return m.id == fetch.source.modelId; });
            if (row != list.end() && page->onScrollToRow)
                page->onScrollToRow((int) std::distance(list.begin(), row));
        }
        else
        {
            page->panel.note = fetch.error;
        }
        page->updateButtons();
        page->refresh();
    });
}

// Takes one of two ways: a model that is not the slot's preview is downloaded and finishes in the
// callback, while the preview itself is kept directly and finishes before the method returns.
void TonePage::addSelected()
{
    if (busy || ! toneFitsSlot() || models.empty())
        return;
    const auto* model = findModel(selectedModelId);
    if (model == nullptr)
        return;

    if (! isSlotPreview(*model))
    {
        busy = true;
        panel.note.clear();
        panel.keptLine.clear();
        updateButtons();
        repaint();
        juce::WeakReference<TonePage> weak(this);
        session->download(*openTone, *model, processor.library, [weak](galdris::ImportResult result) {
            auto* page = weak.get();
            if (page == nullptr)
                return;
            page->busy = false;
            page->keptModelIds();
            if (result.ok)
            {
                if (page->onAdded)
                    page->onAdded(result.name);
            }
            else
            {
                page->panel.note = juce::String::fromUTF8(result.error.c_str());
            }
            page->updateButtons();
            page->refresh();
        });
        return;
    }

    panel.note.clear();
    panel.keptLine.clear();
    const auto result = processor.keepPreview(panel.slot);
    keptModelIds();
    if (result.ok)
    {
        if (onKept)
            onKept(result.name);
    }
    else
    {
        panel.note = juce::String::fromUTF8(result.error.c_str());
    }
    updateButtons();
    refresh();
}

void TonePage::addAll()
{
    if (busy || ! canAddAll())
        return;
    addQueue.clear();
    // The selected model goes last, even if already kept, because finishAdding reports only the
    // last model's name. With models 11, 12, 13 and 14, 12 selected and 13 kept, the queue is 11,
    // 14, 12.
    for (const auto& model : models)
        if (model.id != selectedModelId && keptFileName(model.id).empty())
            addQueue.push_back(model.id);
    if (selectedModelId != 0)
        addQueue.push_back(selectedModelId);
    addTotal = (int) addQueue.size();
    addDone = 0;
    addFailures = 0;
    if (addTotal == 0)
        return;
    busy = true;
    panel.note.clear();
    panel.keptLine.clear();
    updateButtons();
    repaint();
    addNext();
}

// Handles one model per call. Whoever completes the step must either continue the run or finish
// it, or busy would stay set.
void TonePage::addNext()
{
    const ::t3k::ui::Model* model = nullptr;
    // Ids that are no longer in the list are passed over and counted as failures. If that empties
    // the queue, the run ends below without a name to report.
    while (! addQueue.empty() && model == nullptr)
    {
        model = findModel(addQueue.front());
        addQueue.erase(addQueue.begin());
        if (model == nullptr)
            ++addFailures;
    }
    if (model == nullptr || ! openTone.has_value())
    {
        finishAdding({}, false);
        return;
    }
    // The model's id has already left the queue, so an empty queue means this is the last one.
    const bool isLast = addQueue.empty();

    if (isSlotPreview(*model))
    {
        const auto result = processor.keepPreview(panel.slot);
        ++addDone;
        if (! result.ok)
        {
            ++addFailures;
            panel.note = juce::String::fromUTF8(result.error.c_str());
        }
        keptModelIds();
        refresh();
        // A failed last model passes an empty name, so finishAdding calls neither onKept nor
        // onAdded.
        if (isLast)
            finishAdding(result.ok ? result.name : std::string(), result.ok);
        else
            continueRun();
        return;
    }

    juce::WeakReference<TonePage> weak(this);
    const int serial = openSerial;
    session->download(*openTone, *model, processor.library, [weak, serial, isLast](galdris::ImportResult result) {
        auto* page = weak.get();
        if (page == nullptr)
            return;
        // When another tone is open or the page is hidden, the run stops here and its remaining
        // models are not added. The download that just ended is not counted in addDone.
        if (! page->onPage(serial))
        {
            page->addQueue.clear();
            page->finishAdding({}, false);
            return;
        }
        ++page->addDone;
        if (! result.ok)
        {
            ++page->addFailures;
            page->panel.note = juce::String::fromUTF8(result.error.c_str());
        }
        page->keptModelIds();
        page->refresh();
        if (isLast)
            page->finishAdding(result.ok ? result.name : std::string(), false);
        else
            page->continueRun();
    });
}

void TonePage::continueRun()
{
    // Always a fresh call: a kept model or the fixture answers inside the request, and a long
    // tone must not nest one step inside the other.
    juce::WeakReference<TonePage> weak(this);
    juce::MessageManager::callAsync([weak] {
        auto* page = weak.get();
        if (page == nullptr)
            return;
        // addDone has already gone up, so the caption moves to the next number before that model
        // is started.
        page->updateButtons();
        page->repaint();
        page->addNext();
    });
}

// Ends every run, complete or cut short. addFailures is read here and not reset; addAll sets it to
// 0 before the next run.
void TonePage::finishAdding(const std::string& name, bool keptPreview)
{
    busy = false;
    // With the total back at 0, buttons shows how many models are left to add instead of the
    // progress.
    addTotal = 0;
    addQueue.clear();
    keptModelIds();
    // panel.note still holds the last error of the run, which is passed on together with the count
    // before being replaced.
    if (addFailures > 0)
        panel.note = strings::notDownloaded(addFailures, panel.note);
    if (! name.empty())
    {
        if (keptPreview)
        {
            if (onKept)
                onKept(name);
        }
        else if (onAdded)
        {
            onAdded(name);
        }
    }
    updateButtons();
    refresh();
}

juce::String TonePage::licenceLabel(const juce::String& code)
{
    static const std::map<juce::String, const char*> labels {
        { "t3k", "TONE3000 LICENSE" },   { "cc-by", "CC BY" },       { "cc-by-sa", "CC BY-SA" },
        { "cc-by-nc", "CC BY-NC" },      { "cc-by-nc-sa", "CC BY-NC-SA" }, { "cc-by-nd", "CC BY-ND" },
        { "cc-by-nc-nd", "CC BY-NC-ND" }, { "cco", "CC0" },          { "cc0", "CC0" },
    };
    // The lookup is exact and case-sensitive. An unlisted code is shown in capitals, so "mit"
    // becomes "MIT".
    if (const auto found = labels.find(code); found != labels.end())
        return found->second;
    return code.toUpperCase();
}

juce::String TonePage::licenceLabel() const
{
    if (! openTone.has_value())
        return {};
    const auto& license = openTone->raw["license"];
    // A missing or non-text licence gives an empty string, and detailLine then leaves out that
    // part along with its separator.
    return license.isString() ? licenceLabel(license.toString()) : juce::String();
}

juce::String TonePage::detailLine() const
{
    if (! openTone.has_value())
        return {};
    const juce::String separator("  .  ");
    auto line = galdris::t3k::gearLabel(openTone->gear) + separator + openTone->format.toUpperCase() + separator
              + strings::captureCount((int) models.size());
    if (const auto licence = licenceLabel(); licence.isNotEmpty())
        line << separator << licence;
    return line;
}
} // namespace galdris_ui
