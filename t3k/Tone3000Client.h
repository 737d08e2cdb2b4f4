#pragma once

#include "t3k/http/HttpTransport.h"
#include "t3k/records/Result.h"
#include "t3k/records/Tokens.h"
#include "t3k/SettingsStore.h"

#include <functional>
#include <optional>
#include <vector>

namespace t3k::ui
{
// The client of the TONE3000 service: its tokens, kept protected in the shared store and
// refreshed once for every request that waits; the sign-in's code exchange; and the authorised
// catalogue requests. Message thread; every callback is called on the message thread, once,
// unless the client is destroyed first (then never).
class Tone3000Client
{
public:
    using TokenCallback = std::function<void(Result<juce::String>)>;
    using TokensCallback = std::function<void(Result<Tokens>)>;
    using ResponseCallback = std::function<void(Result<HttpResponse>)>;
    using JsonCallback = std::function<void(Result<juce::var>)>;

    static constexpr const char* tokensKey = "t3k_tokens";
    static constexpr juce::int64 expiryMarginMs = 60000;
    static constexpr double maxExpiresInSeconds = 315360000.0; // ten years

    // The build's settings; empty unless the build was given them.
    static juce::String defaultBaseUrl();
    static juce::String defaultClientId();

    Tone3000Client(HttpTransport& transport, SettingsStore& store, juce::String baseUrl = defaultBaseUrl(),
                   juce::String clientId = defaultClientId());
    ~Tone3000Client();

    std::function<void(const Tokens&)> onTokensChanged;
    std::function<void()> onSignedOut;
    std::function<juce::int64()> clock; // wall clock, ms since 1970; tests set it

    std::optional<Tokens> loadTokens() const;
    void saveTokens(const Tokens& tokens);
    void clearTokens();

    // A valid access token: at once when none needs refreshing, otherwise after the one refresh.
    void withAccessToken(TokenCallback callback);

    // The tokens for a sign-in's code; not stored here.
    void exchangeCode(const juce::String& code, const juce::String& verifier, const juce::String& redirectUri,
                      TokensCallback callback);

    // An authorised request with one retry after a 401; any status is a success here.
    void fetch(const juce::String& path, const juce::String& method, const juce::String& body, ResponseCallback callback);
    void getJson(const juce::String& path, const juce::String& operationName, JsonCallback callback);
    void getUser(JsonCallback callback);
    void getTone(int toneId, JsonCallback callback);
    void listTones(const juce::String& path, JsonCallback callback);

    const juce::String baseUrl;
    const juce::String clientId;

private:
    void refresh(const juce::String& refreshToken);
    void onRefreshResult(const juce::String& usedRefreshToken, Result<Tokens> result);
    void postTokenForm(const juce::StringPairArray& form, TokensCallback callback);
    Result<Tokens> readTokenReply(const HttpResponse& response) const;
    void flushWaiters(const Result<juce::String>& result);
    void sendRequest(const juce::String& path, const juce::String& method, const juce::String& body,
                     const juce::String& accessToken, std::function<void(HttpResponse)> callback);
    void retryAfterUnauthorised(const juce::String& path, const juce::String& method, const juce::String& body,
                                HttpResponse unauthorised, ResponseCallback callback);
    bool isExpiring(const Tokens& tokens) const;

    HttpTransport& transport;
    SettingsStore& store;
    std::vector<TokenCallback> waiters;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Tone3000Client)
    JUCE_DECLARE_NON_COPYABLE(Tone3000Client)
};
} // namespace t3k::ui
