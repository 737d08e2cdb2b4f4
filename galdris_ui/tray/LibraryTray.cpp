/*
 * Lets the user choose what one of four slots plays, from the library or the TONE3000 panel.
 * openForSlot fixes the slot and its kind, reloadEntries fetches the matching entries, and
 * rebuildRows turns them, with chipKey, searchText and expandedPacks, into the chips and items
 * that the list shows. A change to the filters therefore needs a rebuild, and a change to the
 * library needs reloadEntries before it. Loads go through the processor, whose captureInfo then
 * decides which rows count as playing. setSource switches between the two sources and makes the
 * panel when it is first wanted.
 */
#include "galdris_ui/tray/LibraryTray.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris/library/EntryLabels.h"
#include "galdris/library/LibrarySearch.h"
#include "galdris_ui/look/Logo.h"
#include "galdris_ui/tray/TrayColours.h"
#include "galdris_ui/tray/TrayStrings.h"
#include "platform/text/Utf8Text.h"

#include <algorithm>

namespace galdris_ui
{
namespace
{
constexpr int rowHeight = 36;

// Whether the slot plays the entry's file: the names' bytes compared, since a file name on disk
// need not be well-formed UTF-8.
bool playsFile(const juce::String& playing, const std::string& fileName)
{
    // Without the first test, a slot with no file name would match an entry whose fileName is
    // empty.
    return playing.isNotEmpty() && playing.toStdString() == fileName;
}
} // namespace

// Static, so it outlives a closed tray and is shared between instances; setSource writes it and
// openForSlot reads it.
bool LibraryTray::lastSourceWasTone3000 = false;

LibraryTray::LibraryTray(galdris::GaldrisProcessor& p, Accent a)
    : processor(p),
      accent(a),
      search(a),
      importButton(trayStrings::importCaption),
      clearButton(trayStrings::clearCaption),
      doneButton(trayStrings::doneCaption)
{
    setName("tray");

    // 1.
    list.setModel(this);
    list.setRowHeight(rowHeight);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000));
    list.setColour(juce::ListBox::outlineColourId, juce::Colour(0x00000000));
    list.getViewport()->setScrollBarsShown(true, false);
    list.getViewport()->setScrollBarThickness(6);
    list.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, accent.colour(1).withAlpha(static_cast<juce::uint8>(140)));
    list.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0x00000000));
    addAndMakeVisible(list);

    // 2.
    search.onTextChange = [this]
    {
        // Runs for typed text. Code that calls setText with false sends no notification and must
        // update searchText itself, or the rows would be filtered by the old words.
        searchText = search.getText().toStdString();
        rebuildRows();
    };
    search.onEscapeKey = [this]
    {
        // Escape works in two steps: with text in the field it clears the search and keeps the
        // tray open, and with an empty field it closes the tray.
        if (search.getText().isNotEmpty())
        {
            search.setText({}, false);
            searchText.clear();
            rebuildRows();
        }
        else
        {
            close();
        }
    };
    addAndMakeVisible(search);

    // 3.
    for (auto* button : { &importButton, &clearButton, &doneButton })
        button->accent = accent;
    importButton.active = true;
    importButton.onClick = [this] { import(); };
    clearButton.onClick = [this]
    {
        // The rows are not refreshed here because the tray closes at once, and openForSlot reads
        // everything again.
        processor.clearSlot(slot);
        if (onChange)
            onChange();
        close();
    };
    doneButton.onClick = [this] { close(); };
    addAndMakeVisible(importButton);
    // Added hidden, unlike its neighbours: reloadEntries decides whether there is anything to
    // clear.
    addChildComponent(clearButton);
    addAndMakeVisible(doneButton);

    // 4.
    logo = makeLogo(true);

    useSystemMenuAndChooser();
}

LibraryTray::~LibraryTray()
{
    // The list may ask its model about rows while it goes; it must find none.
    list.setModel(nullptr);
}

void LibraryTray::openForSlot(int newSlot)
{
    // Out-of-range slots are clamped, so -1 becomes 0 and 7 becomes 3. The kind on the next line
    // must follow, since the placeholder text, the entries and the gear chips all depend on it.
    slot = juce::jlimit(0, 3, newSlot);
    captures = ! galdris::isCabinetSlot(slot);

    status.clear();
    searchText.clear();
    search.setText({}, false);
    search.setTextToShowWhenEmpty(captures ? trayStrings::searchCaptures : trayStrings::searchCabinets,
                                  juce::Colour(trayColours::muted));

    chipKey = "all";
    expandedPacks.clear();
    reloadEntries();

    // Needs the entries just loaded. A closed pack lists no members, so the pack holding the
    // playing file is opened to make its row visible.
    const auto playing = processor.captureInfo().fileName(slot);
    for (const auto& entry : entries)
        if (! entry.pack.empty() && playsFile(playing, entry.fileName))
            expandedPacks.insert(entry.pack);

    // setSource rebuilds the rows just for the library, so when the tray opens on TONE3000 this
    // call is what replaces the previous slot's rows.
    rebuildRows();
    setSource(lastSourceWasTone3000);
    setVisible(true);
    toFront(false);
}

void LibraryTray::reloadEntries()
{
    entries = galdris::keepKind(processor.library.entries(), captures);
    // CLEAR belongs to the library view and to a slot that has something to show. showingTone3000
    // must be up to date before this runs, or the button would keep the state of the other source.
    clearButton.setVisible(! showingTone3000 && processor.captureInfo().displayName(slot).isNotEmpty());
}

bool LibraryTray::isPlaying(const galdris::LibraryEntry& entry) const
{
    const auto playing = processor.captureInfo().fileName(slot);
    return playsFile(playing, entry.fileName);
}

void LibraryTray::rebuildRows()
{
    items.clear();
    chips.clear();
    // Comes before the grouping test because buildChips may set chipKey back to "all", which
    // changes the kind of list built below.
    buildChips();

    const auto playing = processor.captureInfo().fileName(slot);
    const auto plays = [&playing](const galdris::LibraryEntry& entry)
    { return playsFile(playing, entry.fileName); };

    // Packs are shown just when nothing narrows the list; a chip other than ALL, or at least one
    // search word, gives a flat list instead.
    const bool grouped = chipKey == "all" && galdris::searchWords(searchText).empty();
    if (grouped)
    {
        const auto packs = galdris::packNames(entries);
        for (const auto& pack : packs)
        {
            if (! pack.empty())
            {
                RowItem header;
                header.kind = 0;
                header.label = pack;
                header.expanded = expandedPacks.count(pack) > 0;
                // Counted for closed packs too, as the header shows both values. A pack of three
                // entries gives one row with count 3 when closed, and four rows when open.
                for (const auto& entry : entries)
                    if (entry.pack == pack)
                    {
                        ++header.count;
                        header.playing = header.playing || plays(entry);
                    }
                items.push_back(header);
                if (! header.expanded)
                    continue;
                for (const auto& entry : entries)
                    if (entry.pack == pack)
                    {
                        RowItem member;
                        member.inPack = true;
                        member.playing = plays(entry);
                        member.entry = entry;
                        items.push_back(std::move(member));
                    }
                continue;
            }
            // The single files: labelled only when packs stand above them.
            if (packs.size() > 1)
            {
                RowItem label;
                label.kind = 1;
                items.push_back(label);
            }
            for (const auto& entry : entries)
                if (entry.pack.empty())
                {
                    RowItem single;
                    single.playing = plays(entry);
                    single.entry = entry;
                    items.push_back(std::move(single));
                }
        }
    }
    else
    {
        for (auto& entry : galdris::filterEntries(entries, chipKey, searchText))
        {
            RowItem found;
            found.flat = true;
            // Read before the move below, which may leave the entry without its file name.
            found.playing = plays(entry);
            found.entry = std::move(entry);
            items.push_back(std::move(found));
        }
    }

    // Called directly because the tray's own size has not changed: new chips can take up more or
    // fewer lines, which moves the list, and the hit areas must match them.
    resized();
    list.updateContent();
    list.repaint();
    repaint();
}

void LibraryTray::buildChips()
{
    chips.push_back({ "all", trayStrings::allChip });
    chips.push_back({ "fav", board::glyphs::favoritesChipLabel() });
    chips.push_back({ "recent", trayStrings::recentChip });
    if (captures)
        for (const auto& type : galdris::gearTypesPresent(entries))
            chips.push_back({ "gear:" + type, platform::textFromUtf8(galdris::gearTypeLabel(type)).toUpperCase() });

    // The chosen chip can vanish, for example a "gear:" chip once the tray serves a cabinet slot
    // or the last entry of that type is removed. Falling back to ALL avoids filtering by a chip
    // that nobody can see or switch off.
    const bool known = std::any_of(chips.begin(), chips.end(), [this](const Chip& chip) { return chip.key == chipKey; });
    if (! known)
        chipKey = "all";
}

void LibraryTray::selectChip(const PlacedChip& chip)
{
    // With "fav" current, a click on "fav" gives "all" and a click on "recent" gives "recent". The
    // rebuild clears chipLayout, so a chip passed from there must be a copy.
    if (chip.key == chipKey && chip.key != "all")
        chipKey = "all";
    else
        chipKey = chip.key;
    rebuildRows();
}

void LibraryTray::setSearchText(const juce::String& text)
{
    search.setText(text, false);
    searchText = text.toStdString();
}

void LibraryTray::loadEntry(const galdris::LibraryEntry& chosen, bool closeAfter)
{
    // The row that asked may go in the rebuild below: work on a copy.
    const auto entry = chosen;
    // A double click on the row that already plays has nothing left to load, so the tray just
    // closes.
    if (closeAfter && isPlaying(entry))
    {
        close();
        return;
    }

    const bool loaded = processor.loadFromLibrary(slot, entry.fileName);
    if (onChange)
        onChange();
    // A successful load also wipes the message of an earlier failure.
    status = loaded ? juce::String() : processor.notice;

    // Done after failures as well, so CLEAR and the playing marks follow what the slot really
    // holds. The tray then stays open, with the status in place.
    reloadEntries();
    rebuildRows();
    if (loaded && closeAfter)
        close();
}

void LibraryTray::loadFromPanel(const std::string& fileName)
{
    const bool loaded = processor.loadFromLibrary(slot, fileName);
    if (onChange)
        onChange();
    // The load and onChange do not depend on the panel; just the message below needs one.
    if (panel == nullptr)
        return;
    if (loaded)
    {
        // Slots 2 and 3 share one message, slots 0 and 1 the other.
        panel->keptLine = (slot == 2 || slot == 3) ? trayStrings::loadedIntoSecond : trayStrings::loadedIntoYou;
        panel->repaint();
    }
    else
    {
        panel->showNote(processor.notice);
    }
}

void LibraryTray::close()
{
    // The argument true also counts focus held by a child of the search field. onClose runs last,
    // so its handler finds the tray already hidden.
    if (search.hasKeyboardFocus(true))
        search.giveAwayKeyboardFocus();
    setVisible(false);
    if (onClose)
        onClose();
}

void LibraryTray::wirePanel()
{
    // The callbacks capture this, which holds because the tray owns the panel. onAdded and
    // onPlayKept load a file into the slot, while onKept just reports that the file was kept and
    // leaves the slot alone.
    panel = std::make_unique<T3KPanel>(processor, accent);
    panel->onAdded = [this](const std::string& fileName) { loadFromPanel(fileName); };
    panel->onClose = [this] { close(); };
    panel->onBackToLibrary = [this] { setSource(false); };
    panel->onChange = [this]
    {
        if (onChange)
            onChange();
    };
    panel->onPreviewLoaded = [this](bool)
    {
        if (onChange)
            onChange();
    };
    panel->onKept = [this](const std::string&)
    {
        if (onChange)
            onChange();
        panel->keptLine = trayStrings::keptInLibrary;
        panel->repaint();
    };
    panel->onPlayKept = [this](const std::string& fileName)
    {
        const bool loaded = processor.loadFromLibrary(slot, fileName);
        if (onChange)
            onChange();
        if (! loaded)
            panel->showNote(processor.notice);
    };
    addChildComponent(*panel);
}

void LibraryTray::setSource(bool tone3000)
{
    // 1.
    if (tone3000 && panel == nullptr)
        wirePanel();

    // 2.
    showingTone3000 = tone3000;
    // Both flags are set before the library is reloaded below, because reloadEntries reads
    // showingTone3000 to decide on CLEAR.
    lastSourceWasTone3000 = tone3000;

    // 3.
    for (auto* child : std::initializer_list<juce::Component*> { &list, &search, &importButton, &doneButton })
        child->setVisible(! tone3000);
    // CLEAR is left out of the loop above since returning to the library does not always show it:
    // reloadEntries looks at the slot first.
    if (tone3000)
    {
        clearButton.setVisible(false);
    }
    else
    {
        // Files may have joined the library while the browser was showing, so the entries are
        // fetched again.
        reloadEntries();
        rebuildRows();
    }

    // 4.
    if (panel != nullptr)
    {
        panel->setVisible(tone3000);
        if (tone3000)
        {
            // The panel is kept between openings, so it is told the slot and kind each time it is
            // shown.
            panel->slot = slot;
            panel->capturesSlot = captures;
            panel->note.clear();
            const auto view = panel->currentView();
            // Without a sign-in the splash comes up. Otherwise the mine or browse view is kept
            // from last time, and any other view turns into mine.
            if (! panel->isSignedIn())
                panel->show(T3KPanel::splash);
            else
                panel->show(view == T3KPanel::mine || view == T3KPanel::browse ? view : T3KPanel::mine);
            panel->backfillPictures();
        }
    }

    // 5.
    resized();
    repaint();
}

void LibraryTray::syncHits()
{
    // The toggle's halves first, then the chips; a half acts only when it names the other source.
    const float half = juce::jmax(0.0f, sourceToggle.getWidth() / 2.0f);
    const juce::Rectangle<float> left(sourceToggle.getX(), sourceToggle.getY(), half, sourceToggle.getHeight());
    const juce::Rectangle<float> right(sourceToggle.getX() + half, sourceToggle.getY(), half, sourceToggle.getHeight());

    std::vector<HitAreas::Target> targets;
    targets.push_back({ captures ? trayStrings::myCaptures : trayStrings::myCabinets, left, [this]
                        {
                            if (showingTone3000)
                                setSource(false);
                        } });
    targets.push_back({ trayStrings::tone3000Half, right, [this]
                        {
                            if (! showingTone3000)
                                setSource(true);
                        } });
    // Each action holds its own copy of the chip, because selecting one rebuilds chipLayout.
    if (! showingTone3000)
        for (const auto& chip : chipLayout)
            targets.push_back({ chip.label, chip.bounds, [this, chip] { selectChip(chip); } });
    HitAreas::sync(hits, *this, targets);
}

float LibraryTray::chipWidth(const juce::String& label)
{
    const auto font = board::fonts::faceSans(8.0f, juce::Font::bold);
    // Adds 1.4 for each character and 18 in all to the measured text: a three-letter label
    // measuring 15 becomes 15 + 4.2 + 18 = 37.2 wide.
    return font.getStringWidthFloat(label) + 1.4f * static_cast<float>(label.length()) + 18.0f;
}

void LibraryTray::layoutChips(juce::Rectangle<int>& area)
{
    chipLayout.clear();
    // An empty library gets no chips and gives up no height, so the list area starts right under
    // the search field.
    if (entries.empty())
        return;

    const float left = static_cast<float>(area.getX() + 12);
    const float right = static_cast<float>(area.getRight() - 12);
    float x = left;
    float y = static_cast<float>(area.getY());
    bool rowHasChip = false;
    for (const auto& chip : chips)
    {
        const float width = chipWidth(chip.label);
        // rowHasChip matters for the first chip: one wider than the area stays on the first line
        // instead of leaving that line blank. Later lines receive their chip as soon as they
        // start.
        if (x + width > right && rowHasChip)
        {
            x = left;
            y += 25.0f;
        }
        chipLayout.push_back({ chip.key, chip.label, { x, y, width, 20.0f } });
        rowHasChip = true;
        x += width + 6.0f;
    }
    // Lines are 25 apart and 20 high, with 8 left below: one line takes 28 off the area, two take
    // 53.
    const int used = juce::roundToInt(y + 20.0f) - area.getY() + 8;
    area.removeFromTop(juce::jmin(used, area.getHeight()));
}

void LibraryTray::resized()
{
    const int W = getWidth(), H = getHeight();

    // 1.
    const int t = juce::jmax(0, juce::jmin(W - 90, 260));
    sourceToggle = juce::Rectangle<int>((W - t) / 2, 7, t, 20).toFloat();

    // 2.
    if (panel != nullptr)
        panel->setBounds(0, 32, W, juce::jmax(H - 32, 0));

    // 3.
    const int searchY = juce::jmin(H, 32);
    const int searchH = juce::jmax(juce::jmin(H - 32, 26), 0);
    search.setBounds(12, searchY, juce::jmax(W - 24, 0), searchH);
    juce::Rectangle<int> rest(0, searchY + searchH, juce::jmax(W, 0), juce::jmax(H - searchY - searchH, 0));
    rest.removeFromTop(juce::jmin(8, rest.getHeight()));

    // 4.
    layoutChips(rest);

    // 5.
    const int b = juce::jmin(rest.getHeight(), 36);
    const int usable = b - juce::jmin(b, 6);
    const int stripTop = rest.getBottom() - b;
    const int cell = rest.getWidth() / 3;
    TrayButton* buttons[] = { &importButton, &clearButton, &doneButton };
    for (int i = 0; i < 3; ++i)
    {
        const int cellX = rest.getX() + i * cell;
        // The last cell takes the remainder of the division: a width of 400 splits into 133, 133
        // and 134.
        const int cellWidth = i < 2 ? cell : rest.getWidth() - 2 * cell;
        const int width = juce::jmax(0, juce::jmin(cellWidth - 20, 120));
        const int x = cellX + juce::jmax(10, (cellWidth - width) / 2);
        buttons[i]->setBounds(x, stripTop + 4, width, juce::jmax(0, usable - 8));
    }

    // 6.
    const int s = juce::jmax(0, juce::jmin(rest.getHeight() - b, 26));
    statusBounds = { rest.getX() + 14, stripTop - s, juce::jmax(rest.getWidth() - 28, 0), s };

    // 7.
    list.setBounds(rest.getX() + 6, rest.getY(), juce::jmax(rest.getWidth() - 12, 0), juce::jmax(rest.getHeight() - b - s, 0));

    // 8.
    syncHits();
}

void LibraryTray::mouseUp(const juce::MouseEvent& event)
{
    const auto p = event.position;
    if (sourceToggle.contains(p))
    {
        // The exact centre counts as the right half. A click on the half already showing ends here
        // without a reload.
        const bool wanted = p.x >= sourceToggle.getCentreX();
        if (wanted != showingTone3000)
            setSource(wanted);
        return;
    }
    // chipLayout still holds the library's chips while the browser shows, so without this a click
    // could select one unseen.
    if (showingTone3000)
        return;
    for (const auto& chip : chipLayout)
        if (chip.bounds.contains(p))
        {
            const auto chosen = chip; // the rebuild replaces the layout
            selectChip(chosen);
            return;
        }
}

int LibraryTray::getNumRows() { return static_cast<int>(items.size()); }

juce::Component* LibraryTray::refreshComponentForRow(int rowNumber, bool, juce::Component* existing)
{
    if (rowNumber < 0 || rowNumber >= static_cast<int>(items.size()))
    {
        // The list hands over ownership of the existing component, so it must be either returned
        // or deleted. A Row is reused for another item, and setItem replaces what it showed.
        delete existing;
        return nullptr;
    }
    auto* row = dynamic_cast<Row*>(existing);
    if (row == nullptr)
    {
        delete existing;
        row = new Row(*this);
    }
    row->setItem(rowNumber, items[static_cast<size_t>(rowNumber)]);
    return row;
}

LibraryTray::Row* LibraryTray::rowComponent(int rowIndex) const
{
    return dynamic_cast<Row*>(list.getComponentForRowNumber(rowIndex));
}

juce::String LibraryTray::emptyListText() const
{
    if (entries.empty())
        return captures ? trayStrings::noCapturesYet : trayStrings::noCabinetsYet;
    // The favourites and recent sentences apply just without search words. With "fav" chosen and a
    // word typed, the favourites may exist and simply not match, so the general sentence is used.
    const bool noWords = galdris::searchWords(searchText).empty();
    if (chipKey == "fav" && noWords)
        return trayStrings::noFavoritesYet;
    if (chipKey == "recent" && noWords)
        return trayStrings::nothingRecent;
    return trayStrings::nothingMatches;
}
} // namespace galdris_ui
