/*
 * Builds the message for an overlong WAV and the two kinds of load outcome: a failure carries no
 * model, and a success takes ownership of one, with ok() still false if that pointer is null.
 */
#include "galdris/models/LoadResult.h"

namespace galdris
{
juce::String loadMessage::wavTooLong(std::int64_t seconds)
{
    return "That WAV is " + juce::String(seconds) + " seconds long. A cabinet is a short impulse response, not a recording.";
}

LoadResult LoadResult::failure(std::int32_t status, const juce::String& message, const juce::String& detail)
{
    LoadResult result;
    result.status = status;
    result.message = message;
    result.detail = detail;
    return result;
}

LoadResult LoadResult::success(std::unique_ptr<Model> model)
{
    LoadResult result;
    result.model = std::move(model);
    result.status = loaded;
    return result;
}
} // namespace galdris
