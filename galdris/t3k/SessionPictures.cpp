// The session's pictures: fetched on the picture pool, scaled there, cached and shared with every
// caller of one key; and the library's missing tone pictures filled in.
#include "galdris/t3k/Session.h"

#include "galdris/t3k/Pictures.h"
#include "t3k/records/VarReader.h"

namespace galdris::t3k
{
void Session::image(const juce::String& url, int size, PictureCallback callback)
{
    // The callback runs before image returns here, as it does for cached and fixture pictures;
    // only a fetch answers later.
    if (url.isEmpty())
    {
        callback({});
        return;
    }
    // The size is part of the key: "a.png" at 64 becomes "a.png#64", apart from "a.png#128",
    // because the cache holds scaled pictures.
    const auto key = url + "#" + juce::String(size);
    // A null image is a cached answer too, so a picture that could not be had is not fetched again
    // while its entry stays.
    if (const auto cached = pictureCache.find(key); cached != pictureCache.end())
    {
        callback(cached->second);
        return;
    }
    if (isFixture())
    {
        // Only the fixture's own files, never the network.
        juce::Image picture;
        if (const auto file = fixturePictures.find(url); file != fixturePictures.end())
        {
            juce::MemoryBlock bytes;
            if (file->second.existsAsFile() && file->second.loadFileAsData(bytes))
                picture = scaleToFit(decodePicture(bytes), size);
        }
        storePicture(key, picture);
        callback(picture);
        return;
    }
    // The caller joins the list before the size is tested: the first sees 1 and starts the fetch,
    // a second sees 2 and only waits.
    auto& waiting = pendingPictures[key];
    waiting.push_back(std::move(callback));
    if (waiting.size() != 1 || workers == nullptr)
        return; // its fetch is under way

    // The job's captures are moved on, never copied, on the worker.
    workers->pictures.add([weak = juce::WeakReference<Session>(this), key, url, size]() mutable {
        // Reading, decoding and scaling all happen on the worker, so the message thread receives a
        // finished image.
        auto picture = scaleToFit(decodePicture(readPicture(url)), size);
        if (tovrel::WorkerPool::shouldStop())
            return;
        juce::MessageManager::callAsync([weak = std::move(weak), key = std::move(key), picture = std::move(picture)] {
            if (auto* session = weak.get())
                session->pictureArrived(key, picture);
        });
    });
}

void Session::pictureArrived(const juce::String& key, const juce::Image& picture)
{
    // Cached before the callbacks run, so one that asks for the same key again is answered from
    // the cache.
    storePicture(key, picture);
    // Taking the list out of the map first leaves it owned by this call: a callback may ask for
    // further pictures, or end the session, without disturbing the loop.
    auto node = pendingPictures.extract(key);
    if (node.empty())
        return;
    const juce::WeakReference<Session> self(this);
    for (auto& waiting : node.mapped())
    {
        if (self.get() == nullptr) // a callback let the session go
            return;
        if (waiting)
            waiting(picture);
    }
}

void Session::storePicture(const juce::String& key, const juce::Image& picture)
{
    // The cache is emptied as a whole instead of by age. Images already handed out stay valid,
    // since juce::Image shares its pixels by reference count.
    if (pictureCache.size() > (size_t) maxCachedPictures)
        pictureCache.clear();
    pictureCache[key] = picture;
}

void Session::backfillPictures(const galdris::Library& library, std::function<void()> onPicture)
{
    if (client == nullptr || isFixture() || currentState != SignedIn || backfillRunning)
        return;

    // Keyed by tone, so models of one tone share a fetch: two entries of tone 7 and one of tone 9
    // give two wanted pictures.
    std::map<std::int64_t, juce::String> wanted;
    for (const auto& entry : library.entries())
        if (entry.source.service == "tone3000" && entry.source.toneId > 0 && ! library.hasPicture(entry.source.toneId))
            wanted[entry.source.toneId] = juce::String::fromUTF8(entry.source.image.c_str());
    if (wanted.empty())
        return;

    backfillRunning = true;
    // The count is complete before the first request, because a tone may be counted off while the
    // loop is still running.
    auto remaining = std::make_shared<int>((int) wanted.size());
    for (const auto& [toneId, address] : wanted)
    {
        // A record that holds the image address saves the catalogue request.
        if (address.isNotEmpty())
        {
            fetchTonePicture(library, toneId, address, remaining, onPicture);
            continue;
        }
        getTone((int) toneId, [weak = juce::WeakReference<Session>(this), library, toneId = toneId, remaining,
                               onPicture](bool ok, juce::var tone, juce::String) {
            auto* session = weak.get();
            if (session == nullptr)
                return;
            // A failed reply or a tone without images becomes an empty address, which
            // fetchTonePicture counts off without a fetch.
            const auto images = ok ? ::t3k::ui::var_reader::strings(tone, "images") : std::vector<juce::String>();
            session->fetchTonePicture(library, toneId, images.empty() ? juce::String() : images.front(), remaining,
                                      onPicture);
        });
    }
}

// A tone must be counted off through tonePictureHandled once, with or without a picture; a path
// that skipped it would leave backfillRunning set and block the next round.
void Session::fetchTonePicture(const galdris::Library& library, std::int64_t toneId, const juce::String& address,
                               std::shared_ptr<int> remaining, std::function<void()> onPicture)
{
    if (address.isEmpty() || workers == nullptr)
    {
        tonePictureHandled(remaining);
        return;
    }
    // Uses the downloads pool, so these pictures queue with the model downloads on its one thread.
    workers->downloads.add([weak = juce::WeakReference<Session>(this), library, toneId, address, remaining = std::move(remaining),
                            onPicture = std::move(onPicture)]() mutable {
        auto jpeg = tonePictureJpeg(address);
        if (tovrel::WorkerPool::shouldStop())
            return;
        juce::MessageManager::callAsync([weak = std::move(weak), library = std::move(library), toneId, jpeg = std::move(jpeg),
                                         remaining = std::move(remaining), onPicture = std::move(onPicture)] {
            auto* session = weak.get();
            if (session == nullptr)
                return;
            // The picture is saved even when no onPicture was given; a picture that is empty or
            // cannot be saved gives no notice but still counts as handled.
            if (! jpeg.isEmpty() && library.savePicture(toneId, jpeg.getData(), jpeg.getSize()) && onPicture)
                onPicture();
            // onPicture may have let the session go.
            if (auto* still = weak.get())
                still->tonePictureHandled(remaining);
        });
    });
}

void Session::tonePictureHandled(std::shared_ptr<int> remaining)
{
    // With two tones wanted the count goes 2, 1, 0, and the last one frees the flag for another
    // round.
    if (--*remaining <= 0)
        backfillRunning = false;
}
} // namespace galdris::t3k
