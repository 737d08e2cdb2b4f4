#pragma once

#include "galdris/t3k/Session.h"
#include "galdris/t3k/StreamSpec.h"
#include "t3k/records/Tone.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace galdris_ui
{
// The tone lists of the TONE3000 panel's views MY TONE3000 (1) and browse (2): the chips that
// choose what is listed, the paged streams of list requests, their merge into the rows shown,
// endless paging and the texts of an empty list. The panel owns one, tells it what it shows
// through `scope`, and refreshes its list box when told.
// Message thread only; replies that find it gone, or a newer reload, are dropped.
class ToneLists
{
public:
    struct Chip
    {
        std::string key;
        juce::String label;
        juce::Rectangle<float> bounds; // panel coordinates
    };

    // One paged sequence of list requests.
    struct Stream
    {
        std::vector<::t3k::ui::Tone> tones;
        int page = 0;       // last page received
        int totalPages = 1; // until known
        int total = 0;      // tones the service reports
        bool loading = false;
    };

    using StreamSpec = galdris::t3k::StreamSpec;

    // What the panel shows now.
    struct Scope
    {
        int view = 1;
        bool capturesSlot = true;
        juce::String searchText;
    };

    static constexpr int refillRows = 6;  // view 1 asks for more pages until this many rows show
    static constexpr int pagingMargin = 3; // rows from the end at which the next page is asked for

    explicit ToneLists(std::shared_ptr<galdris::t3k::Session> session);
    ~ToneLists();

    std::function<Scope()> scope;
    std::function<void()> onContentChanged;                  // the rows changed: refresh the list and repaint
    std::function<void()> onRepaint;                         // the loading state changed
    std::function<void(const juce::String& note)> onFailure; // a page request failed

    // Drops everything loaded and asks for page 1 of every stream again.
    void reloadStream();
    // Asks for what is still missing: page of the first stream, the next page of the others.
    void loadStream(int page);
    void loadStreamPage(int index, const juce::String& path, int page);
    void onStreamPage(int carriedGeneration, int index, int page, bool ok, const juce::var& value,
                      const juce::String& error);

    // Makes a key current for the scope's view and reloads; false (nothing sent) when it already is.
    bool selectChip(const std::string& key);
    const std::string& currentKey() const;
    const std::string& mineKey() const noexcept { return mine; }
    const std::string& browseKey() const noexcept { return browse; }
    void setBrowseKey(const std::string& key) { browse = key; } // the test hook's; no reload

    // The list box built a tone row: near the end, the next page is asked for, once.
    void rowShown(int row);

    const std::vector<::t3k::ui::Tone>& tones() const noexcept { return displayed; }
    const std::vector<Stream>& getStreams() const noexcept { return streams; }
    int getPage() const noexcept { return page; }
    int getTotalPages() const noexcept { return totalPages; }
    int getGeneration() const noexcept { return generation; }
    bool isLoading() const noexcept { return loading; }

    // The chips of a view, in order: view 1 always three, view 2 four for a capture slot.
    static std::vector<Chip> chipsFor(int view, bool capturesSlot);
    static float chipWidth(const juce::String& label);
    // Rebuilds the chips for the view, places them from the area's top and takes their rows off it.
    static void layoutChips(std::vector<Chip>& chips, int view, bool capturesSlot, juce::Rectangle<int>& area);
    // The first chip, in list order, that holds the point.
    static const Chip* chipAt(const std::vector<Chip>& chips, juce::Point<float> point);

    // The rows of several streams: each tone keyed by its place in its stream's total, a later
    // stream's tones held back beyond the first stream's place until the first is read to its
    // end, then a stable sort by key.
    static std::vector<::t3k::ui::Tone> mergeStreams(const std::vector<Stream>& streams);

    static juce::String emptyListText(int view, bool loading, const std::string& mineKey, bool capturesSlot);
    static juce::String heading(const juce::String& searchText);
    static juce::String failureNote(const juce::String& error);

private:
    Scope currentScope() const;
    void contentChanged();

    std::shared_ptr<galdris::t3k::Session> session;
    std::vector<Stream> streams;
    std::vector<::t3k::ui::Tone> displayed;
    std::string mine = "down";
    std::string browse = "all";
    int page = 0;
    int totalPages = 1;
    int generation = 0;
    bool loading = false; // the first stream's page is being fetched

    JUCE_DECLARE_WEAK_REFERENCEABLE(ToneLists)
    JUCE_DECLARE_NON_COPYABLE(ToneLists)
};
} // namespace galdris_ui
