/*
 * Keeps the paged lists of tones behind a panel and works out the rows, chips and texts it shows.
 * reloadStream empties everything and raises the generation, loadStream decides which page of
 * which stream is due, loadStreamPage sends the request, and onStreamPage stores the reply, merges
 * the streams into the displayed rows and may ask for more. Each request carries the generation it
 * was sent under, so replies from before a reload change nothing. The view and slot are read
 * afresh from the scope callback, so a change of either needs a reloadStream to replace what is
 * already loaded.
 */
#include "galdris_ui/t3k/ToneLists.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris/t3k/CatalogueFormats.h"
#include "galdris_ui/t3k/ToneListStrings.h"
#include "t3k/records/ToneQuery.h"
#include "t3k/records/VarReader.h"

#include <algorithm>

namespace galdris_ui
{
namespace
{
namespace strings = toneListStrings;
namespace var_reader = ::t3k::ui::var_reader;

constexpr int mineView = 1;
constexpr float chipHeight = 20.0f;
constexpr float chipLineStep = 25.0f;
constexpr float chipGap = 6.0f;
} // namespace

ToneLists::ToneLists(std::shared_ptr<galdris::t3k::Session> s) : session(std::move(s)) {}

ToneLists::~ToneLists() = default;

ToneLists::Scope ToneLists::currentScope() const { return scope ? scope() : Scope {}; }

void ToneLists::contentChanged()
{
    if (onContentChanged)
        onContentChanged();
}

// Starting over has a fixed order: the old state goes first, then the generation rises, and only
// then is page 1 requested, so that the new request carries the new number.
void ToneLists::reloadStream()
{
    displayed.clear();
    page = 0;
    totalPages = 1;
    // This also clears each stream's loading flag. Replies under way will be dropped and could not
    // clear it, and loadStream would then skip the stream for good.
    for (auto& stream : streams)
        stream = Stream {};
    ++generation;
    contentChanged();
    loadStream(1);
}

void ToneLists::loadStream(int pageToAsk)
{
    const auto now = currentScope();
    if (now.view == mineView)
    {
        // This view reads a single stream, so streams left over from browsing are cut off.
        streams.resize(1);
        ::t3k::ui::ToneQuery query;
        query.stream = mine == "fav" ? 2 : mine == "created" ? 3 : 1;
        loadStreamPage(0, ::t3k::ui::toneListQuery(query, pageToAsk, now.capturesSlot ? 2 : -1), pageToAsk);
        return;
    }

    const auto specs = galdris::t3k::formatsForSlot(now.capturesSlot, browse);
    // A different number of streams means none of the old progress applies. With an equal number
    // the progress stays, which is why a new chip has to go through reloadStream.
    if (streams.size() != specs.size())
        streams.assign(specs.size(), Stream {});
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& stream = streams[i];
        // Only the first stream follows the caller's page; the others continue from their own.
        // With the second stream at page 1, loadStream(3) asks for its page 2.
        const int asked = i == 0 ? pageToAsk : stream.page + 1;
        if (stream.loading)
            continue;
        // A page the first stream already has is not asked for again, so passing the current page
        // moves only the later streams on.
        if (i == 0 && asked <= stream.page)
            continue;
        if (i != 0 && stream.page >= 1 && stream.page >= stream.totalPages)
            continue;
        ::t3k::ui::ToneQuery query;
        query.stream = 0;
        query.text = now.searchText.trim();
        query.gears = juce::String(specs[i].gears);
        query.format = juce::String(specs[i].format);
        loadStreamPage((int) i, ::t3k::ui::toneListQuery(query, asked, specs[i].architecture), asked);
    }
}

void ToneLists::loadStreamPage(int index, const juce::String& path, int pageToAsk)
{
    if (index < 0 || (size_t) index >= streams.size())
        return;
    // The flags are set before the request goes out: if the reply came inside the call, setting
    // them afterwards would leave the stream marked as loading.
    streams[(size_t) index].loading = true;
    if (index == 0)
        loading = true;
    if (session != nullptr)
        session->listTones(path, [weak = juce::WeakReference<ToneLists>(this), carried = generation, index,
                                  pageToAsk](bool ok, juce::var value, juce::String error) {
            if (auto* lists = weak.get())
                lists->onStreamPage(carried, index, pageToAsk, ok, value, error);
        });
    if (onRepaint)
        onRepaint();
}

void ToneLists::onStreamPage(int carriedGeneration, int index, int pageGot, bool ok, const juce::var& value,
                             const juce::String& error)
{
    // 1.
    if (carriedGeneration != generation || index < 0 || (size_t) index >= streams.size())
        return;

    // 2.
    auto& stream = streams[(size_t) index];
    stream.loading = false;
    if (index == 0)
        loading = false;

    // 3.
    if (! ok)
    {
        if (onFailure)
            onFailure(failureNote(error));
        if (onRepaint)
            onRepaint();
        // The page numbers stay as they were, so the failed page still counts as missing and can
        // be asked for again.
        return;
    }

    // 4.
    const auto now = currentScope();
    stream.page = pageGot;
    stream.totalPages = std::max(1, var_reader::integer(value, "total_pages"));
    stream.total = std::max(0, var_reader::integer(value, "total"));
    if (const auto* elements = value.getProperty("data", {}).getArray())
        for (const auto& element : *elements)
        {
            auto tone = ::t3k::ui::readTone(element);
            // The request for this view names no format, so tones of the other kind are dropped
            // here. A page may therefore add few rows or none.
            if (now.view == mineView && galdris::t3k::formatKind(tone.format.toStdString()) != (now.capturesSlot ? 1 : 2))
                continue;
            stream.tones.push_back(std::move(tone));
        }
    if (index == 0)
    {
        page = stream.page;
        totalPages = stream.totalPages;
    }
    // Worked out before contentChanged and loadStream run, since either may lead to streams being
    // resized, and the stream reference could then dangle.
    const bool secondaryHasMore = index != 0 && stream.page < stream.totalPages;

    displayed = mergeStreams(streams);
    contentChanged();

    // Makes up for rows filtered out above: if page 1 of 4 leaves only 2 rows, page 2 is asked for
    // at once, without any scrolling.
    if (now.view == mineView && (int) displayed.size() < refillRows && page < totalPages)
        loadStream(page + 1);
    // Later streams are read on to their end, one page per reply. The first stream already has
    // this page, or is still loading, so loadStream leaves it alone.
    if (secondaryHasMore && session != nullptr && ! session->isFixture())
        loadStream(page);
}

const std::string& ToneLists::currentKey() const { return currentScope().view == mineView ? mine : browse; }

bool ToneLists::selectChip(const std::string& key)
{
    auto& current = currentScope().view == mineView ? mine : browse;
    if (current == key)
        return false;
    current = key;
    reloadStream();
    return true;
}

void ToneLists::rowShown(int row)
{
    // With 20 rows and a margin of 3, rows 17 and up ask for the next page.
    if (row < (int) displayed.size() - pagingMargin || page >= totalPages || loading)
        return;
    if (session == nullptr || session->isFixture())
        return;
    // Set now so that other rows built in the same pass do not queue the same page. loadStream
    // tests the stream's own flag instead, so the deferred call still sends its request.
    loading = true;
    juce::MessageManager::callAsync([weak = juce::WeakReference<ToneLists>(this), next = page + 1, carried = generation] {
        auto* lists = weak.get();
        if (lists != nullptr && lists->generation == carried)
            lists->loadStream(next);
    });
}

std::vector<ToneLists::Chip> ToneLists::chipsFor(int view, bool capturesSlot)
{
    if (view == mineView)
        return { { "down", strings::downloadedChip, {} },
                 { "fav", board::glyphs::favoritesChipLabel(), {} },
                 { "created", strings::createdChip, {} } };
    if (view == 2 && capturesSlot)
        return { { "all", strings::allChip, {} },
                 { "amp", strings::ampChip, {} },
                 { "amp-cab", strings::ampCabChip, {} },
                 { "pedal", strings::pedalChip, {} } };
    return {};
}

float ToneLists::chipWidth(const juce::String& label)
{
    // juce::String counts code points, as the width rule does.
    const auto font = board::fonts::faceSans(8.0f, juce::Font::bold);
    // Adds 1.4 per character and 18 in all to the text's width: a label of 3 characters gets 22.2
    // on top.
    return font.getStringWidthFloat(label) + 1.4f * (float) label.length() + 18.0f;
}

void ToneLists::layoutChips(std::vector<Chip>& chips, int view, bool capturesSlot, juce::Rectangle<int>& area)
{
    chips = chipsFor(view, capturesSlot);
    if (chips.empty())
        return;

    const float left = (float) (area.getX() + 12);
    const float right = (float) (area.getRight() - 12);
    float x = left;
    float y = (float) area.getY();
    bool lineHasChip = false;
    for (auto& chip : chips)
    {
        const float width = chipWidth(chip.label);
        // A chip wider than the whole line stays on it if it is the first there; wrapping would
        // only leave an empty line above.
        if (x + width > right && lineHasChip)
        {
            x = left;
            y += chipLineStep;
        }
        chip.bounds = { x, y, width, chipHeight };
        lineHasChip = true;
        x += width + chipGap;
    }
    // One line of chips takes 20 + 8 = 28 from the area, two lines take 25 + 20 + 8 = 53, but
    // never more than the area has.
    const int used = juce::roundToInt(y + chipHeight) - area.getY() + 8;
    area.removeFromTop(std::min(used, area.getHeight()));
}

const ToneLists::Chip* ToneLists::chipAt(const std::vector<Chip>& chips, juce::Point<float> point)
{
    for (const auto& chip : chips)
        if (chip.bounds.contains(point))
            return &chip;
    return nullptr;
}

std::vector<::t3k::ui::Tone> ToneLists::mergeStreams(const std::vector<Stream>& streams)
{
    if (streams.empty())
        return {};

    const auto keyOf = [](const Stream& stream, size_t position) {
        return stream.total > 0 ? (double) position / (double) stream.total : 1.0;
    };
    const auto& first = streams.front();
    // With 20 of 100 tones loaded the limit is 19 / 100 = 0.19. A later stream of 10 then shows
    // its tones at 0.0 and 0.1, while the one at 0.2 waits. If the first stream has no tones, -1
    // holds back all others until it is read to its end.
    const double limit = first.tones.empty() ? -1.0 : keyOf(first, first.tones.size() - 1);
    const bool firstRead = first.page >= first.totalPages;

    struct Taken
    {
        double key;
        const ::t3k::ui::Tone* tone;
    };
    std::vector<Taken> taken;
    for (size_t s = 0; s < streams.size(); ++s)
        for (size_t j = 0; j < streams[s].tones.size(); ++j)
        {
            const double key = keyOf(streams[s], j);
            if (s == 0 || firstRead || key <= limit)
                taken.push_back({ key, &streams[s].tones[j] });
        }
    // Stability matters for equal keys: the tones were gathered stream by stream, so the first
    // stream's tone comes first and each stream keeps its own order.
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.key < b.key; });

    std::vector<::t3k::ui::Tone> merged;
    merged.reserve(taken.size());
    for (const auto& t : taken)
        merged.push_back(*t.tone);
    return merged;
}

juce::String ToneLists::emptyListText(int view, bool isLoading, const std::string& mineKey, bool capturesSlot)
{
    if (isLoading)
        return strings::loading;
    if (view == mineView)
    {
        if (mineKey == "fav")
            return strings::noFavorites;
        if (mineKey == "created")
            return strings::nothingCreated;
        return capturesSlot ? strings::noCapturesDownloaded : strings::noCabinetsDownloaded;
    }
    return strings::nothingMatches;
}

juce::String ToneLists::heading(const juce::String& searchText)
{
    // Blank text counts as no search, matching loadStream, which trims the text before sending it.
    return searchText.trim().isNotEmpty() ? strings::results : strings::trending;
}

juce::String ToneLists::failureNote(const juce::String& error)
{
    return strings::didNotAnswerOpening + error + strings::didNotAnswerClosing;
}
} // namespace galdris_ui
