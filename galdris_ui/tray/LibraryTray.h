#pragma once

#include "galdris/library/LibraryEntry.h"
#include "galdris_ui/look/Accent.h"
#include "galdris_ui/t3k/T3KPanel.h"
#include "galdris_ui/tray/TrayButton.h"
#include "galdris_ui/widgets/HitAreas.h"
#include "galdris_ui/widgets/SearchEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace galdris { class GaldrisProcessor; }

namespace galdris_ui
{
// The panel that slides over the face from a slot plate. It serves one slot at a time, with two
// sources: the library's captures or cabinets grouped by pack (chips and a word search narrow
// them), and the TONE3000 browser. A click plays a row in the slot, a double click plays it and
// closes. The face owns it as a hidden child and gives it its bounds. Message thread.
class LibraryTray : public juce::Component, private juce::ListBoxModel
{
public:
    LibraryTray(galdris::GaldrisProcessor& processor, Accent accent);
    ~LibraryTray() override;

    // One row of the list.
    struct RowItem
    {
        int kind = 2;          // 0 pack header, 1 section label, 2 library entry
        std::string label;     // headers: the pack name
        int count = 0;         // headers: entries in the pack
        bool playing = false;  // headers: one of the pack plays; entries: this one plays
        bool expanded = false; // headers: the pack's rows are shown
        bool flat = false;     // the entry comes from a filtered list
        bool inPack = false;   // the entry is listed under its open pack (indented)
        galdris::LibraryEntry entry;
    };

    struct Chip
    {
        std::string key;
        juce::String label;
    };

    struct PlacedChip
    {
        std::string key;
        juce::String label;
        juce::Rectangle<float> bounds;
    };

    // A row of the list; it paints itself from its copy of the item.
    class Row : public juce::Component
    {
    public:
        explicit Row(LibraryTray& owner);

        void setItem(int rowIndex, const RowItem& item);

        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void mouseDoubleClick(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        int getRowIndex() const { return row; }
        const RowItem& getItem() const { return item; }
        juce::Rectangle<float> getStarBounds() const { return starBounds; }
        bool isHovered() const { return hovered; }

    private:
        // What a plain click or an assistive press does: toggle a header, load an entry.
        void activate();
        void paintHeader(juce::Graphics& g);
        void paintEntry(juce::Graphics& g);

        LibraryTray& tray;
        int row = -1;
        RowItem item;
        juce::Rectangle<float> starBounds;
        bool hovered = false;
    };

    std::function<void()> onChange; // what a slot plays or the library's flags changed
    std::function<void()> onClose;  // the tray hid itself

    // Prepares the tray for the slot (chip ALL, empty search, only the playing pack open, the
    // last source) and shows it in front, without taking the keyboard focus.
    void openForSlot(int slot);
    // Shows the library (false) or the TONE3000 browser (true), making the browser on first use.
    void setSource(bool tone3000);
    // Gives away the search field's focus, hides the tray and calls onClose.
    void close();
    // The tray's start-up test variables: search, chip, the TONE3000 view and open packs.
    void applyTestHooks();

    // The slot's kind of library entries, afresh from the folder; CLEAR follows what plays.
    void reloadEntries();
    // The chips, then the grouped or the filtered rows, then layout and repaint.
    void rebuildRows();
    // Plays a library entry in the slot; closeAfter for a double click.
    void loadEntry(const galdris::LibraryEntry& entry, bool closeAfter);
    // Plays a file the TONE3000 browser put into the library.
    void loadFromPanel(const std::string& fileName);

    // A click on a chip: a second click on the current one (but ALL) goes back to ALL.
    void selectChip(const PlacedChip& chip);
    // Places the chips from the area's top and takes the rows they use off it.
    void layoutChips(juce::Rectangle<int>& area);
    // The width of a chip with that label.
    static float chipWidth(const juce::String& label);

    // Shows the entry's row menu (Load, the favourite, Show in File Explorer, Remove from
    // Library, ids 1 to 4) at the mouse, through showMenu.
    void rowMenu(const galdris::LibraryEntry& entry);
    // What the row menu's answer does: 0 nothing, 1 load, 2 the favourite, 3 show the file in
    // the file browser (nothing when it is gone), 4 removal.
    void rowMenuChosen(int result, const galdris::LibraryEntry& entry);
    // Flips the entry's favourite in the library's index, then lists afresh; onChange is not called.
    void toggleFavorite(const galdris::LibraryEntry& entry);
    // Empties every slot that plays the entry's file, removes the entry from the library and
    // lists afresh. Nothing is asked first.
    void removeEntry(const galdris::LibraryEntry& entry);
    // The IMPORT button: the chooser for the slot's kind, through launchChooser.
    void import();
    // Copies the files and zip packs into the library, plays the first new ones in the slot's
    // rig and shows the outcome; closes after a single clean import.
    void importChosen(const juce::Array<juce::File>& files);

    // Popup menus and file choosers are windows of their own, so what shows them is replaceable:
    // tests keep the menu, its options and the handler, or the chooser's title, patterns, flags
    // and completion, and answer them directly. Both start as the real ones.
    using MenuShower = std::function<void(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                          std::function<void(int)> handler)>;
    using ChooserLauncher = std::function<void(const juce::String& title, const juce::String& patterns, int chooserFlags,
                                               std::function<void(const juce::Array<juce::File>&)> completion)>;
    MenuShower showMenu;
    ChooserLauncher launchChooser;
    // The invisible buttons over the painted zones; called at the end of every layout.
    void syncHits();

    // Whether the entry is the file the slot plays.
    bool isPlaying(const galdris::LibraryEntry& entry) const;

    // A five-pointed star, first point up, inner radius 0.45 of size: filled in accent colour 0,
    // else stroked in the muted colour.
    void drawStar(juce::Graphics& g, juce::Point<float> centre, float size, bool filled) const;

    // Sets the search text without a change notification, or the chip key; the rows follow on
    // the next rebuild.
    void setSearchText(const juce::String& text);
    void setChipKey(const std::string& key) { chipKey = key; }

    // The sentence painted over an empty list.
    juce::String emptyListText() const;

    int currentSlot() const { return slot; }
    bool showsCaptures() const { return captures; }
    bool isShowingTone3000() const { return showingTone3000; }
    const std::vector<galdris::LibraryEntry>& getEntries() const { return entries; }
    const std::vector<RowItem>& getItems() const { return items; }
    const std::vector<Chip>& getChips() const { return chips; }
    const std::vector<PlacedChip>& getChipLayout() const { return chipLayout; }
    const std::string& getChipKey() const { return chipKey; }
    const std::string& getSearchText() const { return searchText; }
    const std::set<std::string>& getExpandedPacks() const { return expandedPacks; }
    const juce::String& getStatus() const { return status; }
    juce::Rectangle<int> getStatusBounds() const { return statusBounds; }
    juce::Rectangle<float> getSourceToggle() const { return sourceToggle; }
    juce::ListBox& getList() { return list; }
    SearchEditor& getSearch() { return search; }
    TrayButton& getImportButton() { return importButton; }
    TrayButton& getClearButton() { return clearButton; }
    TrayButton& getDoneButton() { return doneButton; }
    T3KPanel* getPanel() const { return panel.get(); }
    // The row component the list shows for an item, or null when it is scrolled away.
    Row* rowComponent(int rowIndex) const;

    // The source every tray of the process opens on: the one shown last.
    static bool lastSourceWasTone3000;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected, juce::Component* existing) override;

    void buildChips();
    void paintHeader(juce::Graphics& g);
    void paintSearchBox(juce::Graphics& g);
    void paintChips(juce::Graphics& g);
    void wirePanel();
    // Puts the real popup menu and the system's file chooser behind showMenu and launchChooser.
    void useSystemMenuAndChooser();

    galdris::GaldrisProcessor& processor;
    Accent accent;
    bool captures = true;
    int slot = 0;
    std::vector<galdris::LibraryEntry> entries;
    std::vector<RowItem> items;
    std::string searchText; // UTF-8
    std::string chipKey = "all";
    std::set<std::string> expandedPacks;
    std::vector<Chip> chips;
    std::vector<PlacedChip> chipLayout;
    juce::ListBox list;
    SearchEditor search;
    TrayButton importButton;
    TrayButton clearButton;
    TrayButton doneButton;
    juce::String status;
    juce::Rectangle<int> statusBounds;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<T3KPanel> panel;
    std::unique_ptr<juce::Drawable> logo;
    bool showingTone3000 = false;
    juce::Rectangle<float> sourceToggle;
    std::vector<std::unique_ptr<HitAreas::Hit>> hits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryTray)
};
} // namespace galdris_ui
