#pragma once

#include "galdris_ui/presets/PresetPanel.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The face's test and screenshot variables and how their values read. "Set" means present in
// the environment, also when empty. None of them is needed in normal use.
namespace galdris_ui::faceHooks
{
// Read at construction, in this order.
inline constexpr const char* amp = "TOVREL_GALDRIS_AMP";
inline constexpr const char* cab = "TOVREL_GALDRIS_CAB";
inline constexpr const char* ampB = "TOVREL_GALDRIS_AMP_B";
inline constexpr const char* cabB = "TOVREL_GALDRIS_CAB_B";
inline constexpr const char* second = "TOVREL_GALDRIS_SECOND";
inline constexpr const char* hand = "TOVREL_GALDRIS_HAND";
inline constexpr const char* pickup = "TOVREL_GALDRIS_PICKUP";
inline constexpr const char* autoAmount = "TOVREL_GALDRIS_AUTO";
inline constexpr const char* ampName = "TOVREL_GALDRIS_AMP_NAME";
inline constexpr const char* cabName = "TOVREL_GALDRIS_CAB_NAME";
inline constexpr const char* ampBName = "TOVREL_GALDRIS_AMP_B_NAME";
inline constexpr const char* cabBName = "TOVREL_GALDRIS_CAB_B_NAME";
inline constexpr const char* presetSave = "TOVREL_GALDRIS_PRESET_SAVE";
inline constexpr const char* preset = "TOVREL_GALDRIS_PRESET";
inline constexpr const char* tray = "TOVREL_GALDRIS_TRAY";
inline constexpr const char* trayClose = "TOVREL_GALDRIS_TRAY_CLOSE";
inline constexpr const char* menu = "TOVREL_GALDRIS_MENU";
inline constexpr const char* rippleStill = "TOVREL_GALDRIS_RIPPLE_STILL";

// Read by the timer on every tick.
inline constexpr const char* snapshotDir = "TOVREL_SNAPSHOT_DIR";
inline constexpr const char* snapshotTicks = "TOVREL_SNAPSHOT_TICKS";
inline constexpr const char* snapshotName = "TOVREL_SNAPSHOT_NAME";
inline constexpr const char* presetMenu = "TOVREL_GALDRIS_PRESET_MENU";
inline constexpr const char* presetPanel = "TOVREL_GALDRIS_PRESET_PANEL";
inline constexpr const char* switches = "TOVREL_GALDRIS_SWITCHES";
inline constexpr const char* cabOffAt = "TOVREL_GALDRIS_CABOFF_AT";

inline constexpr const char* defaultSnapshotName = "galdris";

// The variable's value when it is set.
std::optional<juce::String> variable(const char* name);

// A decimal value as JUCE reads it, except that NaN (JUCE reads "nan" as that) counts as 0,
// as a value that is no number does. Infinities are left for the parameters' ranges.
double number(const juce::String& text);

// The slot the tray opens for: "cab" 1, "ampb" 2, "cabb" 3, anything else 0.
int traySlot(const juce::String& value);

// The "second" parameter's plain value: 1 ("Two amps") for exactly "amps", else 2 ("Two players").
float secondMode(const juce::String& value);

// The preset card's kind: "rename", "delete", anything else save.
PresetPanel::Kind panelKind(const juce::String& value);

// The tick on which the preset hooks run: 2 without a snapshot folder, else the snapshot tick.
int hookTick(bool snapshotFolderSet, const std::optional<juce::String>& ticks);

// The tick of the snapshot: the value as an integer, at least 3; 3 when unset.
int snapshotTick(const std::optional<juce::String>& ticks);

// The snapshot's file name without ".png". A name with a "/" or "\" would reach outside the
// folder, whose file of that name is deleted first, so it becomes the default name too.
juce::String snapshotFileName(const std::optional<juce::String>& name);

// One forced switch: the parameter id (trimmed) and the normalised value it gets.
struct ForcedSwitch
{
    juce::String id;
    float value = 0.0f;
};

// "id=value" items separated by commas; a value that reads as a non-zero integer gives 1,
// anything else (also none) 0.
std::vector<ForcedSwitch> forcedSwitches(const juce::String& value);
} // namespace galdris_ui::faceHooks
