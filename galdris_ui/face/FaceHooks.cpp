// The face's settings file, the badge click, and the test and screenshot hooks that put the
// face into a known state from the environment.
#include "galdris_ui/face/FaceHooks.h"

#include "board_ui/look/SnapshotPng.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"
#include "galdris_ui/face/FaceSettings.h"

#include <cmath>
#include <cstdlib>

namespace galdris_ui
{
namespace faceHooks
{
std::optional<juce::String> variable(const char* name)
{
    // getenv gives null only for an unset variable, so an empty one still yields a value and
    // counts as set.
    if (const char* value = std::getenv(name))
        return juce::String::fromUTF8(value);
    return std::nullopt;
}

double number(const juce::String& text)
{
    const double value = text.getDoubleValue();
    // NaN fails every comparison and would pass through a later jlimit unchanged, so it is
    // replaced here.
    return std::isnan(value) ? 0.0 : value;
}

int traySlot(const juce::String& value)
{
    // The comparison is exact and case-sensitive: "CAB" falls through to slot 0.
    if (value == "cab")
        return 1;
    if (value == "ampb")
        return 2;
    if (value == "cabb")
        return 3;
    return 0;
}

float secondMode(const juce::String& value) { return value == "amps" ? 1.0f : 2.0f; }

PresetPanel::Kind panelKind(const juce::String& value)
{
    if (value == "rename")
        return PresetPanel::Kind::rename;
    if (value == "delete")
        return PresetPanel::Kind::remove;
    return PresetPanel::Kind::save;
}

int hookTick(bool snapshotFolderSet, const std::optional<juce::String>& ticks)
{
    // Without a folder the ticks variable is ignored. With one, the hooks share the snapshot's
    // tick, so the menu or card is opened as late as the picture allows.
    return snapshotFolderSet ? snapshotTick(ticks) : 2;
}

int snapshotTick(const std::optional<juce::String>& ticks) { return ticks ? juce::jmax(3, ticks->getIntValue()) : 3; }

juce::String snapshotFileName(const std::optional<juce::String>& name)
{
    if (! name || name->containsAnyOf("/\\"))
        return defaultSnapshotName;
    return *name;
}

std::vector<ForcedSwitch> forcedSwitches(const juce::String& value)
{
    std::vector<ForcedSwitch> result;
    // For example "a=1, b=x,c" gives a the value 1 and both b and c 0; an empty text gives no
    // entries.
    for (const auto& item : juce::StringArray::fromTokens(value, ",", ""))
    {
        ForcedSwitch forced;
        // An item without "=" is taken whole as the id, and trimming allows blanks after the
        // commas.
        forced.id = item.upToFirstOccurrenceOf("=", false, false).trim();
        const auto text = item.containsChar('=') ? item.fromFirstOccurrenceOf("=", false, false) : juce::String();
        forced.value = text.getIntValue() != 0 ? 1.0f : 0.0f;
        result.push_back(forced);
    }
    return result;
}
} // namespace faceHooks

namespace
{
// A plain value through the parameter's range, snapped to a legal one, sent to the host.
void setPlain(juce::RangedAudioParameter* parameter, float plain)
{
    // An id the processor does not know arrives as null and is ignored.
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    // Snapping comes first because the conversion expects a value inside the range; an infinity
    // ends at the nearer limit.
    parameter->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(plain)));
}

// A path from a hook, absolute or relative to the working folder.
juce::File hookFile(const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); }
} // namespace

// Applies the start-up variables in a fixed order: files by path, parameters, library names,
// preset saves, preset load, tray. Later steps win, so a library name replaces a file given by
// path for the same slot. The saves come after the loads so that they store that state, and before
// the preset load so that a preset saved in this run can be loaded at once.
void Face::runStartHooks()
{
    using namespace faceHooks;
    auto& tree = processor.parameters;

    if (const auto path = variable(amp))
        processor.loadCapture(hookFile(*path));
    if (const auto path = variable(cab))
        processor.loadCabinet(hookFile(*path));
    // A second amp rebuilds the chain; both flag the chain as changed and update asynchronously.
    if (const auto path = variable(ampB))
        processor.loadSlotFile(2, hookFile(*path));
    if (const auto path = variable(cabB))
        processor.loadSlotFile(3, hookFile(*path));

    if (const auto value = variable(second))
        setPlain(tree.getParameter("second"), secondMode(*value));
    if (const auto value = variable(hand))
        setPlain(tree.getParameter("hand"), static_cast<float>(number(*value)));
    // The variable is in percent: "50" asks for the plain value 0.5.
    if (const auto value = variable(pickup))
        setPlain(tree.getParameter("pickup"), static_cast<float>(number(*value) / 100.0));
    // This one bypasses setPlain and writes the normalised value directly, so it needs its own
    // limit: "25" gives 0.25 and "300" gives 1.
    if (const auto value = variable(autoAmount))
        if (auto* parameter = tree.getParameter("auto"))
            parameter->setValueNotifyingHost(static_cast<float>(juce::jlimit(0.0, 1.0, number(*value) / 100.0)));

    if (const auto name = variable(ampName))
        processor.loadCaptureByName(*name);
    if (const auto name = variable(cabName))
        processor.loadCabinetByName(*name);
    // The slot is committed only after the load reports success.
    if (const auto name = variable(ampBName))
        if (processor.loadFromLibraryByName(*name, 2))
            processor.commitSlot(2);
    if (const auto name = variable(cabBName))
        if (processor.loadFromLibraryByName(*name, 3))
            processor.commitSlot(3);

    // Each save keeps the previews, builds the state, stores it and makes the name current.
    if (const auto names = variable(presetSave))
        for (const auto& name : juce::StringArray::fromTokens(*names, "|", ""))
            processor.saveUserPreset(name);
    if (const auto name = variable(preset))
        processor.loadUserPreset(*name);

    // The qualifier is needed because inside a member function the plain name would find the
    // face's own tray member first.
    if (const auto value = variable(faceHooks::tray))
    {
        tray.openForSlot(traySlot(*value));
        tray.applyTestHooks();
        // Nested in the tray hook, so the close variable has no effect unless the tray was opened
        // here.
        if (variable(trayClose))
            tray.close();
    }
}

void Face::runSecondCardHook()
{
    if (faceHooks::variable(faceHooks::menu))
        openSecondCard();
}

void Face::readRippleSetting()
{
    {
        const auto settings = openFaceSettings();
        rippleStill = settings->getIntValue(rippleStillKey, 0) != 0;
    }
    // The variable overrides the stored setting for this run and is not written back; a set value
    // other than "1" turns the still mode off.
    if (const auto value = faceHooks::variable(faceHooks::rippleStill))
        rippleStill = *value == "1";
}

// A click on the badge toggles the still mode, stores it and repaints the badge area; clicks
// elsewhere do nothing.
void Face::mouseDown(const juce::MouseEvent& event)
{
    if (! overBadge(event.position))
        return;
    rippleStill = ! rippleStill;
    // Age 2 is past both limits in drawRipples, 1 for the rings and 0.25 for the glow, so no
    // running ripple is drawn any more.
    if (rippleStill)
    {
        // The animation stops at once, echo included.
        for (auto& ripple : ripples)
            ripple.age = 2.0f;
        echoCountdown = -1;
    }
    {
        const auto settings = openFaceSettings();
        settings->setValue(rippleStillKey, rippleStill ? 1 : 0);
        settings->saveIfNeeded();
    }
    repaintArea(badgeRepaintArea());
}

void Face::runPresetHooks()
{
    using namespace faceHooks;
    const int tick = hookTick(variable(snapshotDir).has_value(), variable(snapshotTicks));
    // Runs the hooks once. With tick 2 the first call counts to 1 and returns, the second reaches
    // 2 and goes on, and later calls stop at the first test without counting.
    if (hookCounter >= tick || ++hookCounter < tick)
        return;
    if (variable(presetMenu))
        showPresetMenu();
    if (const auto kind = variable(faceHooks::presetPanel))
        openPresetPanel(panelKind(*kind));
}

void Face::runTimerHooks()
{
    using namespace faceHooks;
    // The counter advances only when a snapshot folder is set. With one, the switches are forced
    // on the first call alone; without one, on every call.
    if (snapshotCounter == 0)
        if (const auto value = variable(switches))
        {
            for (const auto& forced : forcedSwitches(*value))
                if (auto* parameter = processor.parameters.getParameter(forced.id))
                    parameter->setValueNotifyingHost(forced.value);
            syncPlates();
        }

    // The counter has not been raised yet, so adding 1 gives the current tick. With "3" and the
    // default snapshot tick, the cabinet goes off just before the picture of that same call.
    if (const auto at = variable(cabOffAt); at && snapshotCounter + 1 == at->getIntValue())
        if (auto* cabinet = processor.parameters.getParameter("cabon"))
        {
            cabinet->setValueNotifyingHost(0.0f);
            // The cabinet plate shows its switch from the plates' sync, so the picture shows it off.
            syncPlates();
        }

    const auto folder = variable(snapshotDir);
    if (! folder)
        return;
    // The test is for equality, so the counter runs past the tick and only one picture is taken.
    if (++snapshotCounter != snapshotTick(variable(snapshotTicks)))
        return;

    const bool written = writeSnapshot(juce::File::getCurrentWorkingDirectory().getChildFile(*folder).getChildFile(
        snapshotFileName(variable(snapshotName)) + ".png"));
    ++quitRequests;
    // Only a program has an application to quit; a plug-in host stays as it is.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        // Set before the quit request, so that a failed picture shows in the program's exit code.
        if (! written)
            application->setApplicationReturnValue(1);
        application->systemRequestedQuit();
    }
}

bool Face::writeSnapshot(const juce::File& file)
{
    // Drawn at twice the component's size: a face of 380 x 752 gives a picture of 760 x 1504.
    const auto image = createComponentSnapshot(getLocalBounds(), true, 2.0f);
    file.deleteFile();
    juce::FileOutputStream stream(file, 16384);
    if (! stream.openedOk())
        return false;
    // A file that could not be deleted would be appended to.
    return stream.setPosition(0) && stream.truncate().wasOk() && board::writeSnapshotPng(image, stream);
}
} // namespace galdris_ui
