// The tray's start-up test variables: they put the tray into a known state for screenshots and
// scripted runs. "Set" means present in the environment, also when empty.
#include "galdris_ui/tray/LibraryTray.h"

#include "galdris_ui/face/FaceHooks.h"
#include "galdris_ui/t3k/T3KPanel.h"

namespace galdris_ui
{
namespace trayHooks
{
inline constexpr const char* search = "TOVREL_GALDRIS_TRAY_SEARCH";
inline constexpr const char* chip = "TOVREL_GALDRIS_TRAY_CHIP";
inline constexpr const char* t3kView = "TOVREL_GALDRIS_T3K_VIEW";
inline constexpr const char* openPack = "TOVREL_GALDRIS_TRAY_OPEN_PACK";
} // namespace trayHooks

void LibraryTray::applyTestHooks()
{
    using faceHooks::variable;
    if (const auto text = variable(trayHooks::search))
        setSearchText(*text);
    // An unknown key falls back to ALL when the rows are rebuilt below.
    if (const auto key = variable(trayHooks::chip))
        setChipKey(key->toStdString());
    if (variable(trayHooks::t3kView))
    {
        setSource(true);
        if (auto* t3k = getPanel())
            t3k->applyTestHooks();
    }
    if (const auto packs = variable(trayHooks::openPack))
        for (const auto& pack : juce::StringArray::fromTokens(*packs, "|", ""))
            expandedPacks.insert(pack.toStdString());
    rebuildRows();
}
} // namespace galdris_ui
