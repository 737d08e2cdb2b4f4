#pragma once

#include "galdris/library/ImportResult.h"
#include "galdris/library/Library.h"
#include "galdris/library/SourceInfo.h"
#include "galdris/t3k/Downloads.h"
#include "galdris/t3k/StreamSpec.h"
#include "t3k/http/HttpTransport.h"
#include "t3k/http/LoopbackServer.h"
#include "t3k/Pkce.h"
#include "t3k/records/Model.h"
#include "t3k/records/Result.h"
#include "t3k/records/Tokens.h"
#include "t3k/records/Tone.h"
#include "t3k/records/User.h"
#include "t3k/SettingsStore.h"
#include "t3k/Tone3000Client.h"
#include "tovrel/WorkerPool.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace galdris::t3k
{
// The process's one TONE3000 session, shared by the panels of every amp-capture pedal face: it
// owns the client with its transport and token store, keeps the sign-in state and the user,
// drives the browser sign-in and owns the pools on which pictures and downloads are fetched.
// Listeners re-read the state, the error text and the user at each change message.
// Message thread: every operation and every callback it makes.
class Session : public juce::ChangeBroadcaster
{
public:
    enum State
    {
        SignedOut = 0,
        SigningIn = 1,
        SignedIn = 2
    };

    // Handed away whole at destruction, so that their joins happen off the message thread.
    struct Workers
    {
        Workers();
        ~Workers();

        tovrel::WorkerPool pictures { "t3k pictures", 2 };
        tovrel::WorkerPool downloads { "t3k downloads", 1 };

        // Workers alive in the process, for the tests of retirement.
        static int aliveForTesting();

        JUCE_DECLARE_NON_COPYABLE(Workers)
    };

    using JsonReply = std::function<void(bool ok, juce::var value, juce::String error)>;
    using ModelsReply = std::function<void(bool ok, std::vector<::t3k::ui::Model> models, juce::String error)>;
    using ModelAccumulator = std::shared_ptr<std::vector<::t3k::ui::Model>>;
    using PictureCallback = std::function<void(juce::Image)>;

    // A model's bytes for a preview in a slot, not yet kept.
    struct PreviewFetch
    {
        bool ok = false;
        int status = 0;
        juce::MemoryBlock bytes;
        juce::String error;
        juce::MemoryBlock picture; // JPEG of the tone's picture; may be empty
        juce::String fileName;     // the name the model would get in the library
        std::string keptFile;      // the library file when the model is kept already
        galdris::SourceInfo source;
    };

    using DownloadDone = std::function<void(galdris::ImportResult)>;
    using PreviewDone = std::function<void(PreviewFetch)>;

    static constexpr const char* settingsFileName = "session.settings";
    static constexpr const char* lockFileName = "TovrelGaldrisT3K.lock";
    static constexpr const char* splashSeenKey = "tovrel.t3k.splashSeen";
    static constexpr int maxModelPages = 20;
    static constexpr int maxCachedPictures = 300;
    static constexpr const char* fixtureVariable = "TOVREL_GALDRIS_T3K_FIXTURE";
    static constexpr const char* fixtureToken = "fixture"; // never checked by the fixture

    // The live session, or a new, unopened one when none is alive.
    static std::shared_ptr<Session> shared();

    ~Session() override;

    // Prepares the client once, with its settings in folder; later calls do nothing.
    void open(const juce::File& folder);

    bool isFixture() const;
    State state() const noexcept { return currentState; }
    const juce::String& errorText() const noexcept { return errorMessage; }
    const std::optional<::t3k::ui::User>& user() const noexcept { return signedInUser; }

    // The window handle is not used.
    void signIn(void* nativeWindow = nullptr);
    void cancelSignIn();
    void signOut();
    void refreshUser();

    // Stops the pools' work without waiting and destroys them, here when idle, otherwise on a job thread.
    static void retire(std::unique_ptr<Workers> workers);

    // Catalogue requests; a failure gives a void value and the client's error text.
    void listTones(const juce::String& path, JsonReply callback);
    void getTone(int toneId, JsonReply callback);
    // One page of a tone's models and, until done, the next ones: at most maxModelPages pages.
    void modelsPage(int toneId, bool a2Only, int page, ModelAccumulator accumulator, ModelsReply done);

    // The picture at url with its longer side at most size; a null image when there is none.
    // Asks for one key while its fetch is under way share that fetch.
    void image(const juce::String& url, int size, PictureCallback callback);
    // Gives the library's TONE3000 entries without a picture their tone's picture, one round at
    // a time; onPicture after each picture saved.
    void backfillPictures(const galdris::Library& library, std::function<void()> onPicture);

    // Adds the model to the library with its source record and, when the library has none, the
    // tone's picture. done once: at once for a model already kept and in the fixture, later
    // otherwise; never when the session goes first.
    void download(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                  DownloadDone done);
    // The model's bytes for a preview (or the kept file's name), with the tone's picture; done as
    // for download. In the fixture, "models/<id><ext>" of the fixture folder.
    void fetchPreview(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                      PreviewDone done);

    // The client's wall clock (ms since 1970), for tests; after open.
    void setClockForTesting(std::function<juce::int64()> clock);

    // Test seams, set before open: the service origin and client id the client is made with
    // (empty origin: the build's settings), and a failure of the next listener start.
    static void setServiceForTesting(const juce::String& origin, const juce::String& clientId);
    static void failNextListenerStartForTesting();

private:
    Session();

    void callback(const juce::String& query);
    void onTokens(::t3k::ui::Result<::t3k::ui::Tokens> result);
    void setState(State s);
    void fail(const juce::String& message);
    void storePicture(const juce::String& key, const juce::Image& picture);
    void pictureArrived(const juce::String& key, const juce::Image& picture);
    void fetchTonePicture(const galdris::Library& library, std::int64_t toneId, const juce::String& address,
                          std::shared_ptr<int> remaining, std::function<void()> onPicture);
    void tonePictureHandled(std::shared_ptr<int> remaining);
    void openFixture(const juce::File& folder);
    void openService(const juce::File& folder);
    void finishDownload(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model, const galdris::Library& library,
                        const DownloadResult& result, const juce::MemoryBlock& picture, const DownloadDone& done);

    std::unique_ptr<juce::InterProcessLock> lock;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::unique_ptr<::t3k::ui::SettingsStore> store;
    std::unique_ptr<::t3k::ui::HttpTransport> transport;
    std::unique_ptr<::t3k::ui::Tone3000Client> client;
    std::unique_ptr<::t3k::ui::LoopbackServer> loopback;
    std::optional<::t3k::ui::Pkce> pkce;
    juce::String redirectUri;
    juce::String errorMessage;
    State currentState = SignedOut;
    std::optional<::t3k::ui::User> signedInUser;
    juce::File fixtureFolder;
    std::map<juce::String, juce::File> fixturePictures;
    std::map<juce::String, juce::Image> pictureCache;
    std::map<juce::String, std::vector<PictureCallback>> pendingPictures;
    std::unique_ptr<Workers> workers;
    bool backfillRunning = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Session)
    JUCE_DECLARE_NON_COPYABLE(Session)
};
} // namespace galdris::t3k
