// The TONE3000 panel's test variables: they open a view or a tone page, pick the browse chip,
// preview a list of models in turn and keep one, and print one-line reports of the panel's
// state for a script to read. "Set" means present in the environment, also when empty.
#include "galdris_ui/t3k/T3KPanel.h"

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/face/FaceHooks.h"
#include "platform/text/Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace galdris_ui
{
namespace t3kHooks
{
// applyTestHooks returns at once when this one is unset, so chip, add and preview are not even
// read then.
inline constexpr const char* view = "TOVREL_GALDRIS_T3K_VIEW";
inline constexpr const char* chip = "TOVREL_GALDRIS_T3K_CHIP";
inline constexpr const char* add = "TOVREL_GALDRIS_T3K_ADD";
inline constexpr const char* preview = "TOVREL_GALDRIS_T3K_PREVIEW";
// Read in two ways: applyTestHooks takes the leading number as the selected model,
// startTapSequence takes the whole text as a list. "12,+,15" selects 12 and queues 12, an ADD and
// 15.
inline constexpr const char* model = "TOVREL_GALDRIS_T3K_MODEL";
inline constexpr const char* hookDelayMs = "TOVREL_GALDRIS_T3K_HOOK_DELAY_MS";
inline constexpr const char* report = "TOVREL_GALDRIS_T3K_REPORT";

inline constexpr const char* detailsPrefix = "details:";
inline constexpr const char* keepValue = "keep";
inline constexpr const char* addItem = "+";
// The queue holds plain integers, so "+" is stored as this value, and hookTapNext tests for it
// before it treats an item as a model id.
inline constexpr std::int64_t addInQueue = -1;

inline constexpr int pollMs = 50;
// With 50 ms between polls, a tap that never plays is given up about 10 seconds after it was made.
inline constexpr int maxPolls = 200;
// Only the report uses this number. paintListFades draws with its own bottomFade and topFade, so a
// change there needs one here too.
inline constexpr double fadeSize = 10.0; // the list's bottom fade, as painted

// The labels a script waits for.
inline constexpr const char* startLabel = "start";
inline constexpr const char* laidOutLabel = "laid out";
inline constexpr const char* beforeAddLabel = "before ADD";
inline constexpr const char* afterAddLabel = "after ADD";
// The trailing space matters: the id and a suffix are appended directly, as in "tapped 42
// playing".
inline constexpr const char* tappedLabel = "tapped ";
inline constexpr const char* playingSuffix = " playing";
inline constexpr const char* notPlayingSuffix = " NOT PLAYING";

// A preview's picture and the store's lock file are not previews.
inline constexpr const char* previewPicture = "tone.jpg";
} // namespace t3kHooks

namespace
{
using faceHooks::variable;

// The report's fixed texts.
constexpr const char* tapLine = "Z34TAP %s | preview files %d:%s | library:%s | tray %s view %s scrollY %d | "
                                "slot plays [%s]%s | ADD %s, ALL [%s] %s | list bottom %d, note top %d\n";
// Both formats are filled by position in reportLayout, so a field added, moved or retyped here
// needs the same change in the arguments there.
constexpr const char* listLine = "Z34LIST %s | rows %d, row %d pt, view %d pt, content %d pt, whole rows shown %d | "
                                 "fade bottom %s, top %s (%.0f pt) | picture %d pt\n";

// A name from a file or the service, on one report line: a control character (a line break
// would start a line of its own for the script) prints as "?".
std::string oneLine(const juce::String& text)
{
    std::string line = text.toStdString();
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed, compare
    // below 0x20 and turn accented names into question marks.
    std::replace_if(line.begin(), line.end(), [](char c) { return (unsigned char) c < 0x20 || c == 0x7F; }, '?');
    return line;
}

// JUCE also counts a component as disabled while one of its parents is disabled.
const char* enabledText(const juce::Component& c) { return c.isEnabled() ? "enabled" : "DISABLED"; }
const char* onOff(bool on) { return on ? "ON" : "off"; }

const char* viewName(T3KPanel::View view)
{
    switch (view)
    {
        case T3KPanel::tone: return "details";
        case T3KPanel::mine: return "mine";
        case T3KPanel::browse: return "browse";
        // The splash and deletion views both print as "other".
        default: return "other";
    }
}

// The names of the regular files under the preview folder, in path order.
std::vector<std::string> previewFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    if (folder.empty() || ! std::filesystem::is_directory(folder, error))
        return {};
    // The error_code overloads end the walk quietly when a folder disappears during it, where the
    // plain ones would throw out of a report.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied, error);
         ! error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        const auto name = it->path().filename().string();
        std::error_code statusError;
        // symlink_status does not follow links, so a link to a file is not counted. rfind with
        // position 0 tests only the start of the name, which drops dot files.
        if (it->symlink_status(statusError).type() == std::filesystem::file_type::regular && ! statusError
            && name.rfind('.', 0) != 0 && name != t3kHooks::previewPicture)
            found.push_back(it->path());
    }
    // Directory iteration has no defined order, so without the sort two reports of the same folder
    // could differ.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& path : found)
        names.push_back(oneLine(platform::textFromUtf8(galdris::utf8FromPath(path.filename()))));
    return names;
}
} // namespace

// Reads the leading number and ignores what follows: "12,15" gives 12, while empty text or text
// without a leading number gives 0. Values out of range stop at the 64-bit limits.
std::int64_t T3KPanel::hookInteger(const juce::String& text)
{
    return (std::int64_t) std::strtoll(text.toRawUTF8(), nullptr, 10);
}

// Empty pieces are dropped, so "12, ,+" gives 12 and addInQueue. A piece that is no number is kept
// as 0.
std::vector<std::int64_t> T3KPanel::tapItems(const juce::String& text)
{
    std::vector<std::int64_t> items;
    for (const auto& piece : juce::StringArray::fromTokens(text, ",", ""))
    {
        const auto item = piece.trim();
        if (item == t3kHooks::addItem)
            items.push_back(t3kHooks::addInQueue);
        else if (item.isNotEmpty())
            items.push_back(hookInteger(item));
    }
    return items;
}

// Opens the view now but only arms the rest: pendingAdd and tapMode wait until hooksAfterModels
// uses them.
void T3KPanel::applyTestHooks()
{
    using namespace t3kHooks;
    const auto viewValue = variable(t3kHooks::view);
    if (! viewValue)
        return;

    if (const auto key = variable(chip))
        lists->setBrowseKey(key->toStdString());
    pendingAdd = variable(add).has_value();
    // Mode 1 plays the queue; mode 2 also makes one ADD when the queue is empty. A value other
    // than "keep", even an empty one, means mode 1.
    if (const auto mode = variable(t3kHooks::preview))
        tapMode = *mode == keepValue ? 2 : 1;

    if (*viewValue == "splash")
        show(splash);
    else if (*viewValue == "mine")
        show(mine);
    else if (*viewValue == "browse")
        show(browse);
    else if (*viewValue == "delete")
        show(deletion);
    else if (viewValue->startsWith(detailsPrefix))
    {
        // No number reads as tone 0, which fails as any tone the service does not send.
        const auto id = hookInteger(viewValue->fromFirstOccurrenceOf(":", false, false));
        // Checked before the cast because a cut-off id could open a different tone: 4294967301
        // would become 5 in 32 bits.
        const bool fits = id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max();
        openTone(fits ? (int) id : 0, mine);
    }

    if (const auto selected = variable(t3kHooks::model))
        tonePage.selectedModelId = hookInteger(*selected);
    list.updateContent();
    repaint();
}

// pendingAdd is cleared before addSelected, so it works once. tapMode stays set until hookTapNext
// has emptied the queue, so a call before that starts the sequence again from the first item.
void T3KPanel::hooksAfterModels()
{
    if (pendingAdd)
    {
        pendingAdd = false;
        addSelected();
    }
    if (tapMode != 0)
        startTapSequence();
}

void T3KPanel::startTapSequence()
{
    using namespace t3kHooks;
    tapQueue.clear();
    if (const auto items = variable(t3kHooks::model))
        tapQueue = tapItems(*items);
    // Without a usable list, the model already selected on the page is the only one tapped.
    if (tapQueue.empty())
        tapQueue.push_back(tonePage.selectedModelId);
    reportLayout(startLabel);

    const auto delay = variable(hookDelayMs);
    if (! delay)
    {
        // Without a delay the first tap happens inside this call, and no "laid out" report is
        // printed.
        hookTapNext();
        return;
    }
    // callAfterDelay takes an int, so the 64-bit value is clamped first; a negative delay becomes
    // 0.
    const auto ms = (int) juce::jlimit<std::int64_t>(0, std::numeric_limits<int>::max(), hookInteger(*delay));
    // The panel can be deleted before the timer fires; the SafePointer is then null and the
    // sequence just ends.
    juce::Timer::callAfterDelay(ms, [safe = SafePointer<T3KPanel>(this)] {
        if (safe == nullptr)
            return;
        safe->reportLayout(laidOutLabel);
        safe->hookTapNext();
    });
}

void T3KPanel::hookAdd()
{
    // The footer's ADD: keeps the model the slot previews, nothing without a preview.
    reportLayout(t3kHooks::beforeAddLabel);
    tonePage.primaryAction();
    reportLayout(t3kHooks::afterAddLabel);
}

// Runs queued ADDs at once, then starts one model and returns; hookAwait calls back here when that
// model plays or is given up. For 12, +, 15 the first call taps 12, the second adds and taps 15,
// and the third finds the queue empty and finishes.
void T3KPanel::hookTapNext()
{
    using namespace t3kHooks;
    while (! tapQueue.empty())
    {
        const auto item = tapQueue.front();
        tapQueue.erase(tapQueue.begin());
        if (item == addInQueue)
        {
            hookAdd();
            continue;
        }
        if (tonePage.toneFitsSlot())
            previewModel(item);
        // When nothing is being fetched, waiting would not help: hookAwait gets maxPolls as its
        // count and reports the present state at once.
        if (tonePage.previewingModelId != 0)
            juce::Timer::callAfterDelay(pollMs, [safe = SafePointer<T3KPanel>(this), item] {
                if (safe != nullptr)
                    safe->hookAwait(item, 0);
            });
        else
            hookAwait(item, maxPolls);
        return;
    }
    if (tapMode == 2)
        hookAdd();
    tapMode = 0;
}

void T3KPanel::hookAwait(std::int64_t modelId, int tries)
{
    using namespace t3kHooks;
    // A slot without a preview plays no model, whatever the id.
    const auto previewed = tonePage.playingId();
    const bool plays = previewed != 0 && previewed == modelId;
    const bool fetching = tonePage.previewingModelId != 0;
    // Having no fetch under way is not enough to stop; the slot must also play this model. At
    // maxPolls the wait ends in either case, so one failed model cannot hold up the queue.
    if ((fetching || ! plays) && tries < maxPolls)
    {
        juce::Timer::callAfterDelay(pollMs, [safe = SafePointer<T3KPanel>(this), modelId, tries] {
            if (safe != nullptr)
                safe->hookAwait(modelId, tries + 1);
        });
        return;
    }
    reportLayout(tappedLabel + juce::String(modelId) + (plays ? playingSuffix : notPlayingSuffix));
    hookTapNext();
}

void T3KPanel::reportLayout(const juce::String& label)
{
    // Only the printing depends on this variable; the taps and ADDs run without it.
    if (! variable(t3kHooks::report))
        return;

    const auto text = oneLine(label);
    const auto files = previewFiles(processor.previews.folder());
    std::string fileNames;
    for (const auto& name : files)
        fileNames += " " + name;
    std::string library;
    for (const auto& entry : processor.library.entries())
        library += " [" + oneLine(platform::textFromUtf8(entry.fileName)) + "]";

    const auto* parent = getParentComponent();
    const bool open = parent != nullptr && parent->isVisible() && isVisible();
    const auto* viewport = list.getViewport();
    const int scrollY = viewport->getViewPositionY();

    const auto info = processor.captureInfo();
    // Clamped because it indexes the preview flags below.
    const int s = juce::jlimit(0, 3, slot);
    const auto plays = oneLine(info.fileName(s));
    const char* previewSuffix = info.preview[(size_t) s] ? " (preview)" : "";
    const auto allCaption = oneLine(addAllBtn.getLabel());

    std::printf(tapLine, text.c_str(), (int) files.size(), fileNames.c_str(), library.c_str(), open ? "OPEN" : "CLOSED",
                viewName(view), scrollY, plays.c_str(), previewSuffix, enabledText(primary), allCaption.c_str(),
                enabledText(addAllBtn), list.getBottom(), rects.noteLine.getY());

    const int rows = getNumRows();
    const int rowHeight = list.getRowHeight();
    // Heights 0 and 1 both count as 1, so no row is empty in the count below.
    const int row = rowHeight < 2 ? 1 : rowHeight;
    const int viewHeight = viewport->getViewHeight();
    const auto* content = viewport->getViewedComponent();
    const int contentHeight = content != nullptr ? content->getHeight() : 0;
    int wholeRows = 0;
    // The 64-bit index keeps i * row from overflowing in a long list. With rows of 40, scrollY 50
    // and a view of 100, only row 2, from 80 to 120, lies wholly inside 50 to 150.
    for (std::int64_t i = 0; i < rows; ++i)
        if (i * row >= scrollY && (i + 1) * row <= (std::int64_t) scrollY + viewHeight)
            ++wholeRows;

    // These two conditions repeat the ones in paintListFades and must change together with them.
    std::printf(listLine, text.c_str(), rows, row, viewHeight, contentHeight, wholeRows,
                onOff(scrollY + viewHeight < contentHeight), onOff(scrollY >= 1), t3kHooks::fadeSize,
                (int) rects.picture.getHeight());
    // Output to a pipe is buffered, so a waiting script would otherwise see the lines late.
    std::fflush(stdout);
}
} // namespace galdris_ui
