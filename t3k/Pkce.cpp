/*
 * Makes the secrets of one sign-in and the authorize address that goes with them. Random bytes
 * become URL-safe text, the verifier is hashed into the challenge, and the address carries the
 * challenge and the state but not the verifier. The verifier stays in the returned record, since
 * the code exchange has to present it.
 */
#include "t3k/Pkce.h"

#include "t3k/http/PercentEncoding.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace t3k::ui
{
juce::String base64Url(const void* bytes, size_t size)
{
    // 16 bytes encode to 24 characters ending in "==", so 22 are left after the trim.
    return juce::Base64::toBase64(bytes, size).replaceCharacter('+', '-').replaceCharacter('/', '_').trimCharactersAtEnd("=");
}

// A negative n counts as zero and gives an empty text; for n above zero, an empty text means the
// random source failed.
juce::String randomUrlSafe(int n)
{
    std::vector<unsigned char> bytes((size_t) juce::jmax(0, n));
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each round continues at filled.
    while (filled < bytes.size())
    {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            // No strong source: nothing guessable goes out in its place.
            jassertfalse;
            return {};
        }
        filled += (size_t) got;
    }
    auto text = base64Url(bytes.data(), bytes.size());
    std::fill(bytes.begin(), bytes.end(), 0);
    return text;
}

juce::String pkceChallenge(const juce::String& verifier)
{
    // Hashes the encoded text, not the raw random bytes, because the server hashes the verifier
    // string it is sent.
    const juce::SHA256 digest(verifier.toRawUTF8(), verifier.getNumBytesAsUTF8());
    const auto raw = digest.getRawData();
    return base64Url(raw.getData(), raw.getSize());
}

Pkce makePkce()
{
    Pkce pkce;
    pkce.verifier = randomUrlSafe(32);
    pkce.challenge = pkceChallenge(pkce.verifier);
    pkce.state = randomUrlSafe(16);
    return pkce;
}

juce::String buildAuthorizeUrl(const juce::String& serviceAddress, const juce::String& clientId,
                               const juce::String& redirectUri, const Pkce& pkce,
                               const juce::StringPairArray& extraParameters)
{
    juce::StringPairArray parameters;
    parameters.set("client_id", clientId);
    parameters.set("redirect_uri", redirectUri);
    parameters.set("response_type", "code");
    parameters.set("code_challenge", pkce.challenge);
    parameters.set("code_challenge_method", "S256");
    parameters.set("state", pkce.state);
    juce::String query = encodePairs(parameters);
    // Added after the fixed six, even when a name repeats one of them.
    for (int i = 0; i < extraParameters.size(); ++i)
        query << "&" << percentEncode(extraParameters.getAllKeys()[i]) << "=" << percentEncode(extraParameters.getAllValues()[i]);
    return serviceAddress + "/api/v1/oauth/authorize?" + query;
}
} // namespace t3k::ui
