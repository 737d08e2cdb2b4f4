/*
 * Turns command-line words into FaceOptions, applies the sound-related ones to a processor and the
 * view-related ones to a face, and takes the face's picture. Parsing touches no processor or face,
 * so a bad option is reported before anything is built. The processor is prepared before
 * renderFace opens the tray, cards and pages. Replies from the TONE3000 side arrive as messages,
 * so the code here runs the message loop itself, with time limits, and must be called on the
 * message thread.
 */
#include "tools/faceshot/FaceOptions.h"

#include "galdris_ui/t3k/T3KPanel.h"

#include <functional>
#include <map>

namespace faceshot
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;

// "W×H" or "WxH", both positive.
bool parseSize(const juce::String& text, int& width, int& height)
{
    // Both spellings are brought to a plain x before the split, so "404×800" and "404x800" both
    // give 404 and 800.
    const auto times = juce::String::fromUTF8("\xC3\x97");
    const auto normal = text.replace(times, "x");
    if (! normal.containsChar('x'))
        return false;
    width = normal.upToFirstOccurrenceOf("x", false, false).getIntValue();
    height = normal.fromFirstOccurrenceOf("x", false, false).getIntValue();
    // A side without digits reads as 0, so "404x" fails here. 8192 itself is still accepted. Width
    // and height have been overwritten even when the answer is false.
    return width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

// A sign, a space or an empty text fails. getIntValue alone would not tell them apart from good
// input: it reads "" as 0 and "-1" as a negative slot.
bool isWholeNumber(const juce::String& text) { return text.isNotEmpty() && text.containsOnly("0123456789"); }

// The card's kind named by "save", "rename" or "delete"; -1 for anything else.
int panelKindIndex(const juce::String& name) { return juce::StringArray { "save", "rename", "delete" }.indexOf(name); }

// The panel's replies come back as messages: lets the lists arrive, then the pictures that the
// rows ask for when they first paint.
void settlePanel(galdris_ui::Face& face, galdris_ui::T3KPanel& panel)
{
    auto* messages = juce::MessageManager::getInstance();
    // At most 150 turns of 20 ms. If the lists are still loading after that, the picture is taken
    // with what has arrived.
    for (int waited = 0; waited < 3000 && panel.toneLists().isLoading(); waited += 20)
        messages->runDispatchLoopUntil(20);
    (void) face.createComponentSnapshot(face.getLocalBounds(), true, 1.0f);
    // The snapshots are thrown away; they are made for the painting, which triggers the picture
    // requests. The second one paints the rows as they stand after this wait, and requests it
    // causes get the last 300 ms.
    messages->runDispatchLoopUntil(600);
    (void) face.createComponentSnapshot(face.getLocalBounds(), true, 1.0f);
    messages->runDispatchLoopUntil(300);
}
} // namespace

// Returns nothing when all arguments were accepted. The first bad one ends the reading with an
// error text, and the options keep what was read before it.
std::optional<juce::String> parseFaceOptions(const juce::StringArray& arguments, FaceOptions& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& flag = arguments[i];
        if (flag == "--mono")
        {
            options.mono = true;
            continue;
        }
        if (flag == "--demo-library")
        {
            options.demoLibrary = true;
            continue;
        }
        if (flag == "--t3k")
        {
            // An empty text still counts as set: it asks for the TONE3000 side without naming a
            // view. The next word is taken only if it names a view, so in "--t3k --size 404x800"
            // the size stays an option of its own.
            options.t3kView = juce::String();
            if (i + 1 < arguments.size()
                && (juce::StringArray { "mine", "browse", "delete", "splash" }.contains(arguments[i + 1])
                    || arguments[i + 1].startsWith("details:")))
                options.t3kView = arguments[++i];
            continue;
        }
        if (flag == "--tray-import")
        {
            // Every argument up to the next option is a file.
            for (; i + 1 < arguments.size() && ! arguments[i + 1].startsWith("--"); ++i)
                options.trayImport.add(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[i + 1]));
            if (options.trayImport.isEmpty())
                return "missing files after " + flag;
            continue;
        }
        // The flags handled above deal with their own arguments and continue; from here on a flag
        // takes exactly one value, whatever it looks like.
        if (i + 1 >= arguments.size())
            return "missing value after " + flag;
        const auto value = arguments[++i];
        if (flag == "--t3k-tap")
        {
            if (! isWholeNumber(value))
                return "bad model id " + value;
            options.t3kTap = value.getLargeIntValue();
            // A tap implies the TONE3000 side but must not wipe a view named earlier: "--t3k
            // details:5 --t3k-tap 7" keeps "details:5". In the opposite order the later --t3k sets
            // the view.
            if (! options.t3kView.has_value())
                options.t3kView = juce::String();
            continue;
        }
        if (flag == "--size")
        {
            if (! parseSize(value, options.width, options.height))
                return "bad size " + value;
        }
        else if (flag == "--slot")
        {
            // The split is at the first equals sign, so "1=a=b" means slot 1 and the file "a=b".
            // Without a sign the file part is empty and the value is refused.
            const auto slot = value.upToFirstOccurrenceOf("=", false, false);
            const auto file = value.fromFirstOccurrenceOf("=", false, false);
            if (! isWholeNumber(slot) || slot.getIntValue() > 3 || file.isEmpty())
                return "bad slot " + value;
            options.slots.emplace_back(slot.getIntValue(), juce::File::getCurrentWorkingDirectory().getChildFile(file));
        }
        else if (flag == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
            const auto number = value.fromFirstOccurrenceOf("=", false, false).trim();
            if (id.isEmpty() || ! value.containsChar('=') || number.isEmpty())
                return "bad setting " + value;
            // Kept as a plain value; it can be scaled to the parameter's range only once the
            // processor exists.
            options.settings.emplace_back(id, number.getFloatValue());
        }
        else if (flag == "--open")
        {
            const auto what = value.upToFirstOccurrenceOf("=", false, false);
            const auto which = value.fromFirstOccurrenceOf("=", false, false);
            // The index is cast straight to PresetPanel::Kind, so the word list in panelKindIndex
            // must keep the order of that enum. "second" has no equals sign and gives -1 here.
            const auto kind = panelKindIndex(which);
            if (value == "second")
                options.openSecond = true;
            else if (what == "panel" && kind >= 0)
                options.openPanel = static_cast<galdris_ui::PresetPanel::Kind>(kind);
            else if (what == "tray" && isWholeNumber(which) && which.getIntValue() <= 3)
                options.openTray = which.getIntValue();
            else
                return "bad view " + value;
        }
        else if (flag == "--preset")
        {
            if (value.trim().isEmpty())
                return "bad preset name " + value;
            options.preset = value;
        }
        else if (flag == "--tray-chip")
        {
            options.trayChip = value;
        }
        else if (flag == "--tray-search")
        {
            options.traySearch = value;
        }
        else if (flag == "--t3k-chip")
        {
            options.t3kChip = value;
        }
        else if (flag == "--t3k-search")
        {
            options.t3kSearch = value;
        }
        else
        {
            return "unknown option " + flag;
        }
    }
    return std::nullopt;
}

juce::StringArray prepareProcessor(galdris::GaldrisProcessor& processor, const FaceOptions& options)
{
    // A failure is noted and the work goes on, so one run reports all the problems and still
    // leaves a processor to show.
    juce::StringArray problems;
    if (options.mono)
    {
        // The channel layout is changed before prepareToPlay, which must see the final channel
        // count.
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
        if (! processor.setBusesLayout(layout))
            problems.add("the processor refuses a mono output");
    }
    // prepareToPlay does not itself store the rate and block size that getSampleRate and
    // getBlockSize report; this call does, as a host would.
    processor.setRateAndBufferSizeDetails(kSampleRate, kBlockSize);
    processor.prepareToPlay(kSampleRate, kBlockSize);

    for (const auto& [slot, file] : options.slots)
        if (! processor.loadSlotFile(slot, file))
            problems.add("slot " + juce::String(slot) + ": " + processor.notice);
    for (const auto& [id, plain] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter(id);
        if (parameter == nullptr)
        {
            problems.add("no parameter " + id);
            continue;
        }
        // The host-facing setter expects 0 to 1. With a linear range of 0 to 10, a plain 5 is
        // passed on as 0.5.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    // Saved last, so that the preset holds the slot files and settings applied above. An empty
    // result counts as failure.
    if (options.preset.isNotEmpty() && processor.saveUserPreset(options.preset).isEmpty())
        problems.add("the preset " + options.preset.quoted() + " could not be saved");
    return problems;
}

namespace
{
// Runs the message loop until done says so, for at most five seconds: the session's replies come
// through it.
void runUntil(const std::function<bool()>& done)
{
    // The condition is tested before the first turn, so one that already holds costs no wait.
    // Running out of time is not reported; the caller carries on with what is there.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

juce::Image renderFace(galdris_ui::Face& face, const FaceOptions& options)
{
    face.setSize(options.width, options.height);
    const bool filtered = options.trayChip.has_value() || options.traySearch.has_value();
    // Any tray-related option opens the tray. openTray is -1 unless a slot was named, and jmax
    // turns that into slot 0.
    if (options.openTray >= 0 || filtered || ! options.trayImport.isEmpty() || options.t3kView.has_value())
    {
        auto& tray = face.getTray();
        tray.openForSlot(juce::jmax(options.openTray, 0));
        if (! options.trayImport.isEmpty())
        {
            // No dialog: the chooser answers at once with the given files.
            tray.launchChooser = [files = options.trayImport](const juce::String&, const juce::String&, int,
                                                              std::function<void(const juce::Array<juce::File>&)> completion)
            { completion(files); };
            tray.import();
        }
        if (options.trayChip)
            tray.setChipKey(options.trayChip->toStdString());
        if (options.traySearch)
            tray.setSearchText(*options.traySearch);
        if (filtered)
            tray.rebuildRows();
        if (options.t3kView.has_value())
        {
            tray.setSource(true);
            using View = galdris_ui::T3KPanel::View;
            static const std::map<juce::String, View> views { { "mine", View::mine }, { "browse", View::browse },
                                                              { "delete", View::deletion }, { "splash", View::splash } };
            auto* panel = tray.getPanel();
            // An empty text or "details:ID" is not in the map, so no view is forced here.
            if (const auto forced = views.find(*options.t3kView); forced != views.end() && panel != nullptr)
                panel->show(forced->second);
            if (panel != nullptr && options.t3kView->startsWith("details:"))
            {
                // The page as the panel's own test hook opens it: "details:" without a number is tone 0.
                panel->openTone(options.t3kView->fromFirstOccurrenceOf(":", false, false).getIntValue(), View::mine);
                // The preview starts after this wait, and the picture is asked about after the
                // preview. Each wait has its own five seconds, so a tone page can take about
                // fifteen.
                runUntil([panel] { return ! panel->tonePageState().isLoading(); });
                if (options.t3kTap.has_value())
                {
                    panel->previewModel(*options.t3kTap);
                    runUntil([panel] { return panel->tonePageState().previewingModelId == 0; });
                }
                // The tone's picture comes from the session's picture pool.
                if (panel->tonePageState().hasPicture())
                    runUntil([panel] { return panel->tonePageState().picture().isValid(); });
            }
            else if (panel != nullptr)
            {
                // Search and chip apply to the list views; a tone page ignores both.
                if (options.t3kSearch.has_value())
                {
                    // The false keeps the field from announcing the change, so the list is
                    // reloaded by hand.
                    panel->searchField().setText(*options.t3kSearch, false);
                    panel->reloadStream();
                }
                if (options.t3kChip.has_value())
                    panel->selectChip(options.t3kChip->toStdString());
                settlePanel(face, *panel);
            }
        }
    }
    if (options.openSecond && face.getSecondDoor().onClick)
        face.getSecondDoor().onClick();
    if (options.openPanel)
        face.openPresetPanel(*options.openPanel);
    // The ticks come after everything is opened, so they also reach the tray and cards.
    for (int i = 0; i < options.ticks; ++i)
        face.tickForTesting();
    // At scale 1 the image has the face's own size, 404 by 800 pixels by default.
    return face.createComponentSnapshot(face.getLocalBounds(), true, 1.0f);
}
} // namespace faceshot
