// The session's model downloads into the library and its preview fetches: a kept model is found
// without a request, the fixture serves its own files, everything else runs on the downloads pool.
#include "galdris/t3k/Session.h"

#include "galdris/models/LoadFile.h"
#include "galdris/t3k/Pictures.h"
#include "galdris/t3k/SessionMessages.h"

namespace galdris::t3k
{
namespace
{
namespace messages = session_messages;
namespace fs = std::filesystem;

galdris::ImportResult importFailure(const char* sentence)
{
    // Only the sentence is set; the other fields keep their defaults.
    galdris::ImportResult result;
    result.error = sentence;
    return result;
}

// A model without an id could match any record that lacks one, so only real ids are looked up.
std::string keptFile(const galdris::Library& library, const ::t3k::ui::Model& model)
{
    // An empty string means not kept: an id of 0 gives one without asking the library, and the
    // caller goes on to fetch.
    return model.id > 0 ? library.findDownloaded("tone3000", model.id) : std::string();
}
} // namespace

void Session::download(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                       DownloadDone done)
{
    // Looked up before the fixture and client checks, so a kept model is answered even when nobody
    // is signed in.
    if (const auto kept = keptFile(library, model); ! kept.empty())
    {
        galdris::ImportResult result;
        result.ok = true;
        result.name = kept;
        done(result);
        return;
    }
    if (isFixture())
    {
        done(importFailure(messages::fixtureDownloadsOff));
        return;
    }
    if (client == nullptr)
    {
        done(importFailure(messages::signInToDownload));
        return;
    }

    // The token may arrive after the caller's references have ended, so tone, model and library
    // are captured by value. The service origin is copied too, because the job runs on a pool
    // thread and must not reach into the client there.
    client->withAccessToken([weak = juce::WeakReference<Session>(this), tone, model, library, done,
                             service = client->baseUrl](::t3k::ui::Result<juce::String> token) {
        auto* session = weak.get();
        if (session == nullptr)
            return;
        if (! token.ok)
        {
            done(importFailure(messages::signInToDownload));
            return;
        }
        if (session->workers == nullptr)
            return;
        // Runs on the downloads pool, whose single thread takes one download at a time. The lambda
        // is mutable so that its captures can be moved on to the message thread.
        session->workers->downloads.add([weak, tone, model, library, done, service, token = token.value]() mutable {
            auto result = downloadBytes(model.modelUrl, token, service);
            juce::MemoryBlock picture;
            // The picture costs a second request, so it is made only when the model arrived, the
            // tone names an image, the library has none for this tone and the pool is not
            // stopping.
            if (result.ok && ! tone.images.empty() && ! library.hasPicture(tone.id) && ! tovrel::WorkerPool::shouldStop())
                picture = tonePictureJpeg(tone.images.front());
            if (tovrel::WorkerPool::shouldStop())
                return; // the session is going: nobody waits for the result
            // The library is written to from finishDownload on the message thread, not from the
            // job. The weak reference is tested there too, since the session lives on that thread.
            juce::MessageManager::callAsync([weak = std::move(weak), tone = std::move(tone), model = std::move(model),
                                             library = std::move(library), result = std::move(result),
                                             picture = std::move(picture), done = std::move(done)] {
                if (auto* owner = weak.get())
                    owner->finishDownload(tone, model, library, result, picture, done);
            });
        });
    });
}

void Session::finishDownload(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                             const DownloadResult& result, const juce::MemoryBlock& picture, const DownloadDone& done)
{
    // Message-thread end of a download: stores the bytes, then the picture and the source record,
    // and hands the outcome to done. A failed fetch skips all storing and passes on its error
    // text.
    galdris::ImportResult imported;
    if (! result.ok)
    {
        imported.error = result.error.toStdString();
    }
    else
    {
        // A folder of this download's own, so that two processes adding one model never share a file.
        const auto staging = makeStagingFolder(library.folder().parent_path());
        imported = storeDownload(library, result, downloadFileName(model.name, model.modelUrl), tone.title.trim(), staging);
        // The staging folder goes whether or not the import succeeded. The error_code form does
        // not throw for file system errors, and a folder that cannot be removed leaves the
        // import's result unchanged.
        if (! staging.empty())
        {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
        }
    }
    // Picture and record are written only for a file that is in the library. The record goes under
    // imported.name, the name the import reported. Their results are dropped, so a picture that
    // cannot be saved does not turn a stored model into a failure.
    if (imported.ok)
    {
        if (! picture.isEmpty())
            (void) library.savePicture(tone.id, picture.getData(), picture.getSize());
        (void) library.recordSource(imported.name, toneMetadata(tone, model));
    }
    // Kept as the last step because done may let the session go; no member is touched after it.
    done(std::move(imported));
}

void Session::fetchPreview(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                           PreviewDone done)
{
    // Name and source are filled in before the paths part, so kept, fixture, failed and fetched
    // previews all carry them.
    PreviewFetch fetch;
    fetch.fileName = downloadFileName(model.name, model.modelUrl);
    fetch.source = toneMetadata(tone, model);

    if (auto kept = keptFile(library, model); ! kept.empty())
    {
        // No bytes, status or picture are set here; the caller finds the model through keptFile.
        fetch.ok = true;
        fetch.keptFile = std::move(kept);
        done(std::move(fetch));
        return;
    }

    if (isFixture())
    {
        // The extension keeps its dot and is lowered: with a file name of "Lead.NAM" and model id
        // 42, the file read is models/42.nam.
        const auto extension = fetch.fileName.fromLastOccurrenceOf(".", true, false).toLowerCase();
        const auto file = fixtureFolder.getChildFile("models").getChildFile(juce::String(model.id) + extension);
        auto read = galdris::detail::readRegularFile(galdris::pathFromUtf8(file.getFullPathName().toStdString()));
        // An empty file counts as a failure, like one that cannot be read.
        if (read.outcome == galdris::detail::FileBytes::read && ! read.bytes.empty())
        {
            fetch.ok = true;
            fetch.status = 200;
            fetch.bytes.append(read.bytes.data(), read.bytes.size());
        }
        else
        {
            fetch.error = messages::fixtureDownloadsOff;
        }
        // Tried even when the model's file was not found, so the preview can still show a picture
        // beside its error.
        if (! tone.images.empty())
            if (const auto picture = fixturePictures.find(tone.images.front()); picture != fixturePictures.end())
                (void) picture->second.loadFileAsData(fetch.picture);
        done(std::move(fetch));
        return;
    }

    if (client == nullptr)
    {
        fetch.error = messages::signInToDownload;
        done(std::move(fetch));
        return;
    }

    // The half-filled fetch moves into the lambda and from there into the job, which is why both
    // are mutable.
    client->withAccessToken([weak = juce::WeakReference<Session>(this), tone, model, fetch = std::move(fetch), done,
                             service = client->baseUrl](::t3k::ui::Result<juce::String> token) mutable {
        auto* session = weak.get();
        if (session == nullptr)
            return;
        if (! token.ok)
        {
            fetch.error = messages::signInToDownload;
            done(std::move(fetch));
            return;
        }
        if (session->workers == nullptr)
            return;
        session->workers->downloads.add([weak, tone, model, fetch = std::move(fetch), done, service,
                                         token = token.value]() mutable {
            auto result = downloadBytes(model.modelUrl, token, service);
            // The outcome is copied over for failures too, so done can see the status as well as
            // the text.
            fetch.ok = result.ok;
            fetch.status = result.status;
            fetch.bytes = std::move(result.bytes);
            fetch.error = std::move(result.error);
            // Unlike download, this does not ask whether the library has the picture, because the
            // preview carries its own copy.
            if (fetch.ok && ! tone.images.empty() && ! tovrel::WorkerPool::shouldStop())
                fetch.picture = tonePictureJpeg(tone.images.front());
            if (tovrel::WorkerPool::shouldStop())
                return;
            // Mutable so that the bytes can be moved into done instead of copied.
            juce::MessageManager::callAsync([weak = std::move(weak), fetch = std::move(fetch), done = std::move(done)]() mutable {
                if (weak.get() != nullptr)
                    done(std::move(fetch));
            });
        });
    });
}
} // namespace galdris::t3k
