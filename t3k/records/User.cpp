/*
 * Reads a user record from JSON, accepting the verified flag as a boolean, a number or text.
 */
#include "t3k/records/User.h"

#include "t3k/records/VarReader.h"

namespace t3k::ui
{
namespace
{
bool readVerified(const juce::var& value)
{
    if (value.isBool())
        return (bool) value;
    // 1 counts as verified, 0 and 0.5 do not.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value > 0.5;
    // Case matters, and the text "1" is not accepted.
    if (value.isString())
        return value.toString() == "true";
    return false;
}
} // namespace

User readUser(const juce::var& object)
{
    User user;
    if (! object.isObject())
        return user;
    user.id = var_reader::string(object, "id");
    user.username = var_reader::string(object, "username");
    // Trimmed, so a name of spaces alone becomes empty.
    user.displayName = var_reader::string(object, "display_name").trim();
    user.isVerified = readVerified(object.getProperty("is_verified", {}));
    user.avatarUrl = var_reader::string(object, "avatar_url");
    return user;
}
} // namespace t3k::ui
