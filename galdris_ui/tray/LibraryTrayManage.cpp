// The library tray's management of the library: the row menu, the favourite star, removal and
// IMPORT of capture and cabinet files and zip packs.
#include "galdris_ui/tray/LibraryTray.h"

#include "galdris/GaldrisProcessor.h"
#include "galdris/library/Library.h"
#include "galdris_ui/tray/TrayStrings.h"
#include "platform/text/Utf8Text.h"
#include "platform/web/RevealFile.h"

#include <algorithm>

namespace galdris_ui
{
namespace
{
enum MenuItem
{
    loadItem = 1,
    favoriteItem = 2,
    showFileItem = 3,
    removeItem = 4
};
} // namespace

void LibraryTray::useSystemMenuAndChooser()
{
    showMenu = [](const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void(int)> handler)
    {
        auto shown = menu;
        shown.showMenuAsync(options, std::move(handler));
    };

    launchChooser = [this](const juce::String& title, const juce::String& patterns, int chooserFlags,
                           std::function<void(const juce::Array<juce::File>&)> completion)
    {
        // The tray keeps the chooser while it is open; a new import replaces one still open.
        chooser = std::make_unique<juce::FileChooser>(title, juce::File(), patterns, true);
        chooser->launchAsync(chooserFlags, [done = std::move(completion)](const juce::FileChooser& shown) { done(shown.getResults()); });
    };
}

void LibraryTray::rowMenu(const galdris::LibraryEntry& entry)
{
    // 1.
    juce::PopupMenu menu;
    menu.addItem(loadItem, trayStrings::menuLoad);
    menu.addItem(favoriteItem, entry.favorite ? trayStrings::menuRemoveFavorite : trayStrings::menuAddFavorite);
    menu.addItem(showFileItem, trayStrings::menuShowFile);
    menu.addSeparator();
    menu.addItem(removeItem, trayStrings::menuRemove);

    // 2.
    const auto options = juce::PopupMenu::Options().withMousePosition().withParentComponent(getTopLevelComponent());

    // 3. The answer may come after the face has gone, and the row's entry with it.
    if (showMenu)
        showMenu(menu, options,
                 [tray = juce::Component::SafePointer<LibraryTray>(this), chosen = entry](int result)
                 {
                     if (tray != nullptr)
                         tray->rowMenuChosen(result, chosen);
                 });
}

void LibraryTray::rowMenuChosen(int result, const galdris::LibraryEntry& chosen)
{
    const auto entry = chosen; // the rebuilds below replace the rows and what they hold
    switch (result)
    {
        case loadItem:
            loadEntry(entry, false);
            break;
        case favoriteItem:
            toggleFavorite(entry);
            break;
        case showFileItem:
            if (const auto file = processor.library.fileFor(entry.fileName); ! file.empty())
                platform::revealFile(juce::File(juce::String::fromUTF8(galdris::utf8FromPath(file).c_str())));
            break;
        case removeItem:
            removeEntry(entry);
            break;
        default:
            break;
    }
}

void LibraryTray::toggleFavorite(const galdris::LibraryEntry& chosen)
{
    const auto entry = chosen;
    // 1.
    const bool favorite = ! entry.favorite;
    // 2. The library leaves the index alone for a file that is no longer in the folder.
    processor.library.setFavorite(entry.fileName, favorite);
    // 3.
    reloadEntries();
    rebuildRows();
}

void LibraryTray::removeEntry(const galdris::LibraryEntry& chosen)
{
    const auto entry = chosen;

    // 1. Asked afresh for each slot: clearing the second amp also empties the second cabinet.
    for (int s = 0; s < 4; ++s)
    {
        const auto playing = processor.captureInfo().fileName(s);
        if (! entry.fileName.empty() && playing.toStdString() == entry.fileName) // bytes: names need not be UTF-8
            processor.clearSlot(s);
    }

    // 2.
    processor.library.remove(entry.fileName);

    // 3.
    if (onChange)
        onChange();
    reloadEntries();
    rebuildRows();
}

void LibraryTray::import()
{
    // 1. and 2.
    const auto title = captures ? trayStrings::importCapturesTitle : trayStrings::importCabinetsTitle;
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectMultipleItems;

    // 3.
    if (launchChooser)
        launchChooser(title, trayStrings::importPatterns, chooserFlags,
                      [tray = juce::Component::SafePointer<LibraryTray>(this)](const juce::Array<juce::File>& files)
                      {
                          if (tray != nullptr && ! files.isEmpty())
                              tray->importChosen(files);
                      });
}

void LibraryTray::importChosen(const juce::Array<juce::File>& files)
{
    // 1.
    const auto report = processor.library.importFiles(files);

    // 2.
    const auto loadMessage = processor.loadFirstImported(slot, report);

    // 3.
    if (onChange)
        onChange();

    // 4.
    const auto summary = platform::textFromUtf8(report.summary());
    status = summary.isNotEmpty() ? summary : loadMessage;

    // 5. New packs show open.
    reloadEntries();
    for (const auto& entry : entries)
        if (! entry.pack.empty()
            && std::find(report.added.begin(), report.added.end(), entry.fileName) != report.added.end())
            expandedPacks.insert(entry.pack);

    // 6.
    chipKey = "all";
    searchText.clear();
    search.setText({}, false);
    rebuildRows();

    // 7. A single clean import goes straight to playing.
    if (report.added.size() == 1 && report.failed.empty() && loadMessage.isEmpty())
        close();
}
} // namespace galdris_ui
