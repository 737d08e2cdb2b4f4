/*
 * Keeps a token pair current and sends authorised requests with it. A request enters through
 * fetch, which asks withAccessToken for a token, sends the call and, on a 401, marks the stored
 * pair expired and tries once more. Callers that arrive while the pair is expiring wait in one
 * queue; the first of them starts the refresh, and its outcome answers the queue. The pair is read
 * from the shared settings store each time it is needed, not cached in a member, because other
 * processes may replace it. Replies hold weak references, so one that arrives after the client is
 * destroyed is dropped.
 */
#include "t3k/Tone3000Client.h"

#include "platform/files/UserProtection.h"
#include "platform/text/Utf8Text.h"
#include "t3k/http/PercentEncoding.h"
#include "t3k/records/VarReader.h"
#include "tovrel/ParseJson.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace t3k::ui
{
namespace
{
// Error texts handed to callbacks. refreshFailed is also the fallback of readTokenReply, and
// exchangeCode compares against that text to put exchangeFailed in its place.
const char* const notAuthenticated = "not_authenticated";
const char* const refreshFailed = "token_refresh_failed";
const char* const exchangeFailed = "token_exchange_failed";

// Errors that no repeat with the same refresh token can cure: onRefreshResult then drops the
// stored pair. After any other error the pair is kept for a later try.
bool isTerminalGrantError(const juce::String& error)
{
    return error == "invalid_grant" || error == "invalid_client" || error == "refresh_token_already_used"
           || error == "refresh_token_not_found";
}

// A token goes into a header line: anything outside visible ASCII (a CR or LF above all) would
// change the request.
bool isHeaderSafe(const juce::String& token)
{
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x21 || *p > 0x7E)
            return false;
    // An empty text passes, so a pair may lack its refresh token; the callers turn away an empty
    // access token themselves.
    return true;
}

juce::String tokensJson(const Tokens& tokens)
{
    // The var built below takes over the object by reference count, so nothing deletes it here.
    auto* object = new juce::DynamicObject();
    object->setProperty("access_token", tokens.accessToken);
    object->setProperty("refresh_token", tokens.refreshToken);
    object->setProperty("expires_at", tokens.expiresAt);
    return juce::JSON::toString(juce::var(object), true);
}
} // namespace

juce::String Tone3000Client::defaultBaseUrl() { return QUORVANE_T3K_BASE_URL; }
juce::String Tone3000Client::defaultClientId() { return QUORVANE_T3K_CLIENT_ID; }

// The transport and the store are held by reference and must outlive the client.
Tone3000Client::Tone3000Client(HttpTransport& t, SettingsStore& s, juce::String base, juce::String id)
    : clock([] { return juce::Time::currentTimeMillis(); }), baseUrl(std::move(base)), clientId(std::move(id)), transport(t), store(s)
{
}

Tone3000Client::~Tone3000Client()
{
    // Replies still under way find no client; queued waiters go without being called.
    masterReference.clear();
}

// An absent, damaged or unusable entry gives nullopt, which withAccessToken treats as signed out.
// The entry itself is left in the store.
std::optional<Tokens> Tone3000Client::loadTokens() const
{
    auto text = store.get(tokensKey);
    if (text.isEmpty())
        return std::nullopt;
    // A settings file is outside input, and JUCE's string copies overrun on damaged UTF-8.
    if (! platform::isWellFormedUtf8(text.toRawUTF8(), std::strlen(text.toRawUTF8())))
        return std::nullopt;
    // A value written before protection is plain JSON; it is protected at the next save.
    if (! text.trimStart().startsWithChar('{'))
    {
        const auto plain = platform::unprotectForUser(text);
        if (! plain.has_value())
            return std::nullopt;
        text = *plain;
    }
    const auto value = tovrel::parseJson(text);
    if (! value.isObject())
        return std::nullopt;
    Tokens tokens;
    tokens.accessToken = var_reader::string(value, "access_token");
    tokens.refreshToken = var_reader::string(value, "refresh_token");
    tokens.expiresAt = var_reader::toInt64(value.getProperty("expires_at", {}));
    if (tokens.accessToken.isEmpty() || ! isHeaderSafe(tokens.accessToken) || ! isHeaderSafe(tokens.refreshToken))
        return std::nullopt;
    return tokens;
}

void Tone3000Client::saveTokens(const Tokens& tokens)
{
    // Without protection nothing is stored: never the plain text.
    if (const auto sealed = platform::protectForUser(tokensJson(tokens)))
        store.set(tokensKey, *sealed);
    // Called even when protection failed and nothing was stored.
    if (onTokensChanged)
        onTokensChanged(tokens);
}

void Tone3000Client::clearTokens() { store.remove(tokensKey); }

// A pair counts as expiring one margin early, so that a token does not run out on its way. With
// expiresAt at 1,000,000 and the margin of 60,000, that is once the clock passes 940,000.
bool Tone3000Client::isExpiring(const Tokens& tokens) const
{
    // A stored expiry near the smallest value has long passed; the subtraction would overflow.
    return tokens.expiresAt < std::numeric_limits<juce::int64>::min() + expiryMarginMs || clock() > tokens.expiresAt - expiryMarginMs;
}

// The callback may run before this returns, when the stored token is still good or there is none.
void Tone3000Client::withAccessToken(TokenCallback callback)
{
    auto tokens = loadTokens();
    if (tokens.has_value() && isExpiring(*tokens))
    {
        // Another process may have refreshed them already.
        store.refresh();
        tokens = loadTokens();
    }
    if (! tokens.has_value())
    {
        // Nothing of the client is touched from here on: the callback is a local copy.
        if (onSignedOut)
            onSignedOut();
        callback(Result<juce::String>::failure(notAuthenticated));
        return;
    }
    if (isExpiring(*tokens))
    {
        // Queued before the refresh starts, so that the reply finds it however soon it comes.
        waiters.push_back(std::move(callback));
        // A size of 1 means that nobody was waiting and no refresh is under way. A second and
        // third caller only join the queue, so the same refresh token is not posted twice.
        if (waiters.size() == 1)
            refresh(tokens->refreshToken);
        return;
    }
    callback(Result<juce::String>::success(tokens->accessToken));
}

void Tone3000Client::refresh(const juce::String& refreshToken)
{
    juce::StringPairArray form;
    form.set("grant_type", "refresh_token");
    form.set("refresh_token", refreshToken);
    form.set("client_id", clientId);
    // The used token travels along so that onRefreshResult can tell it from one another process
    // stored meanwhile. The raw this holds because postTokenForm calls back only while the client
    // is alive.
    postTokenForm(form, [this, refreshToken](Result<Tokens> result) { onRefreshResult(refreshToken, std::move(result)); });
}

void Tone3000Client::onRefreshResult(const juce::String& usedRefreshToken, Result<Tokens> result)
{
    if (result.ok)
    {
        // Saved before the waiters run, so that a waiter asking for a token again finds the new
        // pair.
        saveTokens(result.value);
        flushWaiters(Result<juce::String>::success(result.value.accessToken));
        return;
    }
    // The failure may mean that another process used this refresh token first. The store is read
    // again before the error is judged, or that process's good pair would be cleared below.
    store.refresh();
    if (const auto stored = loadTokens(); stored.has_value() && stored->refreshToken != usedRefreshToken)
    {
        // Another instance refreshed meanwhile: its pair serves, or is refreshed in turn.
        if (! isExpiring(*stored))
            flushWaiters(Result<juce::String>::success(stored->accessToken));
        else
            refresh(stored->refreshToken);
        return;
    }
    if (isTerminalGrantError(result.error))
    {
        clearTokens();
        if (onSignedOut)
            onSignedOut();
    }
    flushWaiters(Result<juce::String>::failure(refreshFailed));
}

void Tone3000Client::flushWaiters(const Result<juce::String>& result)
{
    // Taken out first, because a waiter may call withAccessToken again and push to waiters during
    // the loop. The clear leaves the moved-from vector surely empty, which the size test there
    // relies on.
    auto queued = std::move(waiters);
    waiters.clear();
    const juce::WeakReference<Tone3000Client> self(this);
    for (auto& waiter : queued)
    {
        if (self.get() == nullptr) // a waiter destroyed the client
            return;
        waiter(result);
    }
}

void Tone3000Client::postTokenForm(const juce::StringPairArray& form, TokensCallback callback)
{
    HttpRequest request;
    request.url = juce::URL::createWithoutParsing(baseUrl + "/api/v1/oauth/token");
    request.method = "POST";
    request.contentType = "application/x-www-form-urlencoded";
    request.body = encodePairs(form);
    transport.send(std::move(request),
                   [self = juce::WeakReference<Tone3000Client>(this), reply = std::move(callback)](HttpResponse response) {
                       // The check also protects the callback, which may hold a raw pointer to the
                       // client, as the one from refresh does.
                       if (auto* client = self.get())
                           reply(client->readTokenReply(response));
                   });
}

Result<Tokens> Tone3000Client::readTokenReply(const HttpResponse& response) const
{
    const auto body = tovrel::parseJson(response.body);
    if (response.status >= 200 && response.status <= 299)
    {
        const auto now = clock();
        const auto access = var_reader::string(body, "access_token");
        if (! body.isObject() || access.isEmpty())
            return Result<Tokens>::failure(refreshFailed);
        Tokens tokens;
        tokens.accessToken = access;
        tokens.refreshToken = var_reader::string(body, "refresh_token");
        if (! isHeaderSafe(tokens.accessToken) || ! isHeaderSafe(tokens.refreshToken))
            return Result<Tokens>::failure(refreshFailed);
        // Clamped first: a huge or negative lifetime must not overflow the expiry.
        const auto expiresIn = body.getProperty("expires_in", {});
        // Only a real number or a bool is converted. A missing lifetime or one sent as text counts
        // as 0, so the token is expiring at once and its next use starts a refresh.
        auto seconds = expiresIn.isInt() || expiresIn.isInt64() || expiresIn.isDouble() || expiresIn.isBool()
                           ? (double) expiresIn
                           : 0.0;
        // NaN fails every comparison, so it would pass through jlimit, and its cast to an integer
        // below would be undefined.
        if (std::isnan(seconds))
            seconds = 0.0;
        seconds = juce::jlimit(0.0, maxExpiresInSeconds, seconds);
        // A lifetime of 3600 gives now + 3,600,000 ms; with the margin taken off, the refresh
        // falls due after 59 minutes.
        tokens.expiresAt = now + (juce::int64) (seconds * 1000.0);
        return Result<Tokens>::success(tokens);
    }
    auto error = var_reader::string(body, "error");
    if (error.isEmpty())
        error = var_reader::string(body, "error_code");
    // A terminal code counts only with a 400 or 401. "invalid_grant" under a 503 becomes
    // refreshFailed instead, and the stored pair survives.
    if (isTerminalGrantError(error) && response.status != 400 && response.status != 401)
        error = {};
    return Result<Tokens>::failure(error.isNotEmpty() ? error : juce::String(refreshFailed));
}

void Tone3000Client::exchangeCode(const juce::String& code, const juce::String& verifier, const juce::String& redirectUri,
                                  TokensCallback callback)
{
    juce::StringPairArray form;
    form.set("grant_type", "authorization_code");
    form.set("code", code);
    form.set("code_verifier", verifier);
    form.set("redirect_uri", redirectUri);
    form.set("client_id", clientId);
    // Just the general fallback text is renamed; an error code from the service reaches the caller
    // unchanged.
    postTokenForm(form, [reply = std::move(callback)](Result<Tokens> result) {
        if (! result.ok && result.error == refreshFailed)
            result.error = exchangeFailed;
        reply(std::move(result));
    });
}

void Tone3000Client::sendRequest(const juce::String& path, const juce::String& method, const juce::String& body,
                                 const juce::String& accessToken, std::function<void(HttpResponse)> callback)
{
    HttpRequest request;
    // Without parsing, a query already in the path stays part of the address.
    request.url = juce::URL::createWithoutParsing(baseUrl + path);
    request.method = method;
    request.headers.set("Authorization", "Bearer " + accessToken);
    // A PUT declares JSON even when its body is empty.
    if (body.isNotEmpty() || method == "PUT")
        request.contentType = "application/json";
    request.body = body;
    transport.send(std::move(request), std::move(callback));
}

void Tone3000Client::fetch(const juce::String& path, const juce::String& method, const juce::String& body, ResponseCallback callback)
{
    // The lambdas copy path, method and body, since the token may come only after a refresh and a
    // 401 needs all three again.
    const juce::WeakReference<Tone3000Client> self(this);
    withAccessToken([self, path, method, body, callback](Result<juce::String> token) {
        auto* client = self.get();
        if (client == nullptr)
            return;
        if (! token.ok)
        {
            callback(Result<HttpResponse>::failure(token.error));
            return;
        }
        client->sendRequest(path, method, body, token.value, [self, path, method, body, callback](HttpResponse response) {
            auto* owner = self.get();
            if (owner == nullptr)
                return;
            if (response.status != 401)
                callback(Result<HttpResponse>::success(std::move(response)));
            else
                owner->retryAfterUnauthorised(path, method, body, std::move(response), callback);
        });
    });
}

void Tone3000Client::retryAfterUnauthorised(const juce::String& path, const juce::String& method, const juce::String& body,
                                            HttpResponse unauthorised, ResponseCallback callback)
{
    auto stored = loadTokens();
    if (! stored.has_value())
    {
        // With no pair left to refresh, the caller gets the 401 itself, as a successful result.
        callback(Result<HttpResponse>::success(std::move(unauthorised)));
        return;
    }
    // Expired for every instance, so that this one and the others refresh.
    stored->expiresAt = 0;
    // Must come before withAccessToken, which reads the store and would otherwise hand back the
    // token just refused.
    saveTokens(*stored);
    const juce::WeakReference<Tone3000Client> self(this);
    withAccessToken([self, path, method, body, callback](Result<juce::String> token) {
        auto* client = self.get();
        if (client == nullptr)
            return;
        if (! token.ok)
        {
            callback(Result<HttpResponse>::failure(token.error));
            return;
        }
        // This response goes out whatever its status, a second 401 included, so one fetch sends at
        // most two requests.
        client->sendRequest(path, method, body, token.value, [self, callback](HttpResponse response) {
            if (self.get() != nullptr)
                callback(Result<HttpResponse>::success(std::move(response)));
        });
    });
}

void Tone3000Client::getJson(const juce::String& path, const juce::String& operationName, JsonCallback callback)
{
    // This is where a status outside 2xx turns into a failure: a 404 from getTone arrives as
    // "getTone failed: 404".
    fetch(path, "GET", {}, [operationName, callback](Result<HttpResponse> result) {
        if (! result.ok)
            callback(Result<juce::var>::failure(result.error));
        else if (result.value.status >= 200 && result.value.status <= 299)
            callback(Result<juce::var>::success(tovrel::parseJson(result.value.body)));
        else
            callback(Result<juce::var>::failure(operationName + " failed: " + juce::String(result.value.status)));
    });
}

void Tone3000Client::getUser(JsonCallback callback) { getJson("/api/v1/user", "getUser", std::move(callback)); }

void Tone3000Client::getTone(int toneId, JsonCallback callback)
{
    getJson("/api/v1/tones/" + juce::String(toneId), "getTone", std::move(callback));
}

// The path is appended to baseUrl as given, so it brings its own leading slash and any query.
void Tone3000Client::listTones(const juce::String& path, JsonCallback callback) { getJson(path, "listTones", std::move(callback)); }
} // namespace t3k::ui
