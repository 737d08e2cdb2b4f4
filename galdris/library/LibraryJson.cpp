/*
 * Writes JSON values as text and reads them back from size-limited files, turning exceptions and
 * bad content into outcomes or absent values. A caller gets a document from readJsonFile, checks
 * its outcome, and takes single members out with the typed readers. Those share one lookup that
 * accepts a value of any type, so a damaged document reads as one with missing members.
 */
#include "galdris/library/LibraryJson.h"

#include "galdris/models/LoadFile.h"
#include "galdris/models/LoadJson.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace galdris::detail
{
using nlohmann::json;

std::optional<std::string> libraryJsonText(const json& value)
{
    // dump throws on a string that is not valid UTF-8; the catch turns that into an empty result.
    try
    {
        // nlohmann's object keeps its members in std::map order, which is byte order.
        return value.dump(1);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

JsonFile readJsonFile(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    JsonFile result;
    const auto contents = readRegularFile(file, maxBytes);
    switch (contents.outcome)
    {
    case FileBytes::read:
        break;
    case FileBytes::tooLarge:
        result.outcome = JsonFile::unparsable;
        return result;
    case FileBytes::notRegular:
    {
        // The reader reports an absent path and a directory alike, so the path is asked again to
        // tell them apart. status follows links, which makes a dangling one count as missing.
        std::error_code error;
        const auto status = std::filesystem::status(file, error);
        result.outcome = status.type() == std::filesystem::file_type::not_found ? JsonFile::missing
                                                                                 : JsonFile::unreadable;
        return result;
    }
    case FileBytes::unreadable:
    default:
        result.outcome = JsonFile::unreadable;
        return result;
    }
    try
    {
        result.value = parseJsonPrefix(contents.bytes);
        result.outcome = JsonFile::parsed;
    }
    catch (const std::exception&)
    {
        result.outcome = JsonFile::unparsable;
    }
    return result;
}

namespace
{
const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}
} // namespace

// An empty result can mean a missing member, another type or a stored empty string; callers cannot
// tell these apart.
std::string textMember(const json& object, const char* key)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<bool> boolMember(const json& object, const char* key)
{
    const auto* value = member(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> integerMember(const json& object, const char* key, bool acceptFraction)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    // Must come before the signed test, because is_number_integer is also true for unsigned
    // values. Without the range check 9223372036854775808 would turn negative.
    if (value->is_number_unsigned())
    {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (acceptFraction && value->is_number_float())
    {
        // Cutting comes first, so -3.7 gives -3. NaN and infinity pass through trunc unchanged and
        // are refused below.
        const double number = std::trunc(value->get<double>());
        // 2^63 is exact as a double; everything in [-2^63, 2^63) fits.
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<double> numberMember(const json& object, const char* key)
{
    const auto* value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace galdris::detail
