/*
 * Turns the text of a redirect's query into a single outcome. parseQuery splits and decodes the
 * pairs, then parseCallback tests them in a fixed order: state, cancel, reported error, missing
 * code. The first test that matches decides the kind.
 */
#include "t3k/http/CallbackResult.h"

namespace t3k::ui
{
juce::StringPairArray parseQuery(const juce::String& query)
{
    juce::StringPairArray params; // ignores case
    const auto text = query.startsWithChar('?') ? query.substring(1) : query;
    for (const auto& piece : juce::StringArray::fromTokens(text, "&", ""))
    {
        if (piece.isEmpty())
            continue;
        // Only the first "=" splits a piece, and it does so before decoding: "a=b=c" gives key "a"
        // and value "b=c", and a bare "a" gets an empty value.
        const auto equals = piece.indexOfChar('=');
        const auto key = equals < 0 ? piece : piece.substring(0, equals);
        const auto value = equals < 0 ? juce::String() : piece.substring(equals + 1);
        // removeEscapeChars turns "+" into a space before decoding.
        params.set(juce::URL::removeEscapeChars(key), juce::URL::removeEscapeChars(value));
    }
    return params;
}

CallbackResult parseCallback(const juce::String& query, const juce::String& expectedState)
{
    const auto params = parseQuery(query);
    CallbackResult result;
    result.code = params["code"];
    // Must be exactly "true", and counts only without a code; with one, the error test comes next.
    const bool userCancelled = params["canceled"] == "true";

    if (params["state"] != expectedState)
    {
        result.kind = CallbackResult::failed;
        result.error = "state_mismatch";
    }
    else if (userCancelled && result.code.isEmpty())
        result.kind = CallbackResult::cancelled;
    else if (params["error"].isNotEmpty())
    {
        result.kind = CallbackResult::failed;
        result.error = params["error"];
    }
    else if (result.code.isEmpty())
    {
        result.kind = CallbackResult::failed;
        result.error = "missing_code";
    }
    else
        result.kind = CallbackResult::codeReceived;
    return result;
}
} // namespace t3k::ui
