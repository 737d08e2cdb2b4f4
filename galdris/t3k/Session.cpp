#include "galdris/t3k/Session.h"

#include "galdris/t3k/FixtureTransport.h"
#include "galdris/t3k/SessionMessages.h"
#include "platform/files/OwnerOnly.h"
#include "platform/web/OpenUrl.h"
#include "t3k/http/CallbackResult.h"
#include "t3k/http/HttpClient.h"
#include "tovrel/Jobs.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace galdris::t3k
{
namespace
{
namespace messages = session_messages;

// A few tight tries, then the thread yields between them.
class SpinLock
{
public:
    void lock()
    {
        for (int tries = 0; flag.test_and_set(std::memory_order_acquire); ++tries)
            if (tries >= 16)
                std::this_thread::yield();
    }
    void unlock() { flag.clear(std::memory_order_release); }

private:
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

struct Registry
{
    SpinLock lock;
    std::weak_ptr<Session> session;
};

Registry& registry()
{
    static auto* instance = new Registry(); // never destroyed: a panel may release its session late in exit
    return *instance;
}

struct ServiceSeam
{
    juce::String origin, clientId;
};

ServiceSeam& serviceSeam()
{
    static ServiceSeam seam;
    return seam;
}

std::atomic<bool> failListenerStart { false };
std::atomic<int> aliveWorkers { 0 };
} // namespace

Session::Workers::Workers() { ++aliveWorkers; }
Session::Workers::~Workers() { --aliveWorkers; } // the pools are destroyed after this body: downloads, then pictures
int Session::Workers::aliveForTesting() { return aliveWorkers.load(); }

std::shared_ptr<Session> Session::shared()
{
    auto& r = registry();
    const std::lock_guard<SpinLock> hold(r.lock);
    if (auto live = r.session.lock())
        return live;
    std::shared_ptr<Session> made(new Session());
    r.session = made;
    return made;
}

Session::Session() : workers(std::make_unique<Workers>()) {}

Session::~Session()
{
    // First: every reply, job result or picture still under way finds the session gone.
    masterReference.clear();
    retire(std::move(workers));
    if (loopback != nullptr)
        loopback->stop();
    // The members go in reverse order: the client before its transport and store, the store
    // before the property file, the property file before the lock.
}

void Session::retire(std::unique_ptr<Workers> retired)
{
    if (retired == nullptr)
        return;
    retired->pictures.removeAllJobs(true);
    retired->downloads.removeAllJobs(true);
    if (retired->pictures.pendingJobs() == 0 && retired->downloads.pendingJobs() == 0)
    {
        retired.reset();
        return;
    }
    // A running fetch was told to stop; its pool's join waits for it on a job thread.
    tovrel::Jobs::destroyLater(std::move(retired));
}

void Session::setServiceForTesting(const juce::String& origin, const juce::String& clientId)
{
    serviceSeam() = { origin, clientId };
}

void Session::failNextListenerStartForTesting() { failListenerStart = true; }

bool Session::isFixture() const { return fixtureFolder != juce::File(); }

void Session::open(const juce::File& folder)
{
    if (client != nullptr)
        return;

    // An empty value counts as unset: a fixture without a folder would answer nothing.
    const auto fixture = juce::SystemStats::getEnvironmentVariable(fixtureVariable, {});
    if (fixture.isNotEmpty())
        openFixture(juce::File::getCurrentWorkingDirectory().getChildFile(fixture));
    else
        openService(folder);

    // The client cannot outlive the session, so the handler refers to it directly.
    client->onSignedOut = [this] {
        signedInUser.reset();
        currentState = SignedOut;
        errorMessage.clear();
        sendChangeMessage();
    };

    if (client->loadTokens().has_value())
    {
        currentState = SignedIn;
        refreshUser();
    }
    else
    {
        currentState = SignedOut;
    }
}

void Session::openFixture(const juce::File& folder)
{
    fixtureFolder = folder;
    transport = std::make_unique<FixtureTransport>(folder);
    store = std::make_unique<::t3k::ui::SettingsStore>(); // in memory: nothing reaches the disk
    client = std::make_unique<::t3k::ui::Tone3000Client>(*transport, *store);
    ::t3k::ui::Tokens tokens;
    tokens.accessToken = fixtureToken;
    tokens.refreshToken = fixtureToken;
    tokens.expiresAt = juce::Time::currentTimeMillis() + 3600 * 1000;
    client->saveTokens(tokens);
    fixturePictures = indexFixturePictures(folder);
}

void Session::openService(const juce::File& folder)
{
    (void) folder.createDirectory();
    // The tokens lie here: the folder is the user's alone.
    platform::restrictToOwner(folder);
    // JUCE takes an absolute name as the lock file's path. Its default place is a temporary
    // folder shared by every user, where another user's file breaks the lock both ways.
    lock = std::make_unique<juce::InterProcessLock>(folder.getChildFile(lockFileName).getFullPathName());

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = lock.get();
    const auto file = folder.getChildFile(settingsFileName);
    // A file JUCE's parser cannot be given safely is set aside, and the session starts signed out.
    if (file.existsAsFile() && ! ::t3k::ui::SettingsStore::isReadableFile(file))
        (void) file.moveFileTo(file.getSiblingFile(file.getFileName() + ".broken-" + juce::String(juce::Time::currentTimeMillis() / 1000)));
    settingsFile = std::make_unique<juce::PropertiesFile>(file, options);
    if (file.existsAsFile())
        platform::restrictToOwner(file);

    store = std::make_unique<::t3k::ui::SettingsStore>(settingsFile.get(), lock.get());
    // Every save writes a new file with the default mode.
    store->onFileWritten = [file] { platform::restrictToOwner(file); };
    transport = std::make_unique<::t3k::ui::HttpClient>();
    const auto& seam = serviceSeam();
    client = seam.origin.isNotEmpty()
                 ? std::make_unique<::t3k::ui::Tone3000Client>(*transport, *store, seam.origin, seam.clientId)
                 : std::make_unique<::t3k::ui::Tone3000Client>(*transport, *store);
}

void Session::setClockForTesting(std::function<juce::int64()> clock)
{
    if (client != nullptr)
        client->clock = std::move(clock);
}

void Session::signIn(void* /*nativeWindow*/)
{
    if (client == nullptr || isFixture())
        return;

    pkce = ::t3k::ui::makePkce();
    if (loopback == nullptr)
        loopback = std::make_unique<::t3k::ui::LoopbackServer>();
    loopback->stop();
    const bool failStart = failListenerStart.exchange(false);
    if (failStart || ! loopback->start())
    {
        pkce.reset();
        fail(messages::listenerFailed);
        return;
    }
    redirectUri = loopback->redirectUri();
    loopback->onQuery = [weak = juce::WeakReference<Session>(this)](const juce::String& query) {
        if (auto* session = weak.get())
            session->callback(query);
    };

    const auto address = ::t3k::ui::buildAuthorizeUrl(client->baseUrl, client->clientId, redirectUri, *pkce);
    currentState = SigningIn;
    sendChangeMessage();

    if (! platform::openUrl(address))
    {
        loopback->stop();
        pkce.reset();
        fail(messages::browserFailed);
    }
}

void Session::callback(const juce::String& query)
{
    if (! pkce.has_value())
        return; // a late or foreign redirect
    const auto record = *pkce;
    pkce.reset();
    if (loopback != nullptr)
        loopback->stop();

    const auto result = ::t3k::ui::parseCallback(query, record.state);
    if (result.kind == ::t3k::ui::CallbackResult::cancelled)
    {
        setState(SignedOut);
        return;
    }
    if (result.kind != ::t3k::ui::CallbackResult::codeReceived)
    {
        fail(messages::signInFailed(result.error));
        return;
    }
    client->exchangeCode(result.code, record.verifier, redirectUri,
                         [weak = juce::WeakReference<Session>(this)](::t3k::ui::Result<::t3k::ui::Tokens> tokens) {
                             if (auto* session = weak.get())
                                 session->onTokens(std::move(tokens));
                         });
}

void Session::onTokens(::t3k::ui::Result<::t3k::ui::Tokens> result)
{
    if (! result.ok)
    {
        fail(messages::signInFailed(result.error));
        return;
    }
    client->saveTokens(result.value);
    if (store != nullptr)
        store->set(splashSeenKey, "true");
    setState(SignedIn);
    refreshUser();
}

void Session::refreshUser()
{
    if (client == nullptr)
        return;
    client->getUser([weak = juce::WeakReference<Session>(this)](::t3k::ui::Result<juce::var> reply) {
        auto* session = weak.get();
        if (session == nullptr)
            return;
        if (reply.ok && ! session->client->loadTokens().has_value())
            return; // signed out while the reply was on its way
        if (reply.ok)
        {
            session->signedInUser = ::t3k::ui::readUser(reply.value);
            session->setState(SignedIn);
        }
        else if (session->client->loadTokens().has_value())
        {
            session->sendChangeMessage(); // a network failure does not sign the user out
        }
        else
        {
            session->setState(SignedOut);
        }
    });
}

void Session::cancelSignIn()
{
    if (loopback != nullptr)
        loopback->stop();
    pkce.reset();
    if (currentState == SigningIn)
    {
        currentState = SignedOut;
        errorMessage.clear();
        sendChangeMessage();
    }
}

void Session::signOut()
{
    if (client != nullptr)
        client->clearTokens();
    signedInUser.reset();
    currentState = SignedOut;
    errorMessage.clear();
    sendChangeMessage();
}

void Session::setState(State s)
{
    currentState = s;
    if (s != SigningIn)
        errorMessage.clear();
    sendChangeMessage();
}

void Session::fail(const juce::String& message)
{
    currentState = SignedOut;
    errorMessage = message;
    sendChangeMessage();
}
} // namespace galdris::t3k
