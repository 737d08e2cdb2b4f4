/*
 * Turns members of a parsed JSON config into checked C++ values, so that a builder can size
 * buffers from them. The numeric readers share one path: the member is looked up, its type
 * settled, then its range tested. The exception type tells the faults apart: std::runtime_error
 * for a missing or wrongly typed member, NamWeightMismatch for a size out of range, NamUnsupported
 * for an unknown activation name.
 */
#include "neural/nam/NamConfig.h"

#include "neural/nam/NamErrors.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace neural::namconfig
{
using nlohmann::json;

void outOfRange(const std::string& architecture, const std::string& detail)
{
    throw NamWeightMismatch("Weight mismatch: " + architecture + " config out of range (" + detail
                             + ")");
}

void countMismatch(const std::string& architecture, std::int64_t expected, std::size_t actual)
{
    throw NamWeightMismatch("Weight mismatch: " + architecture + " expects "
                             + std::to_string(expected) + " weights, file has "
                             + std::to_string(actual));
}

const json& member(const json& object, const char* key, const std::string& where)
{
    // find on a non-object just returns end(), so without this test a config that is an array
    // would be reported as lacking the key.
    if (!object.is_object())
        throw std::runtime_error(where + " is not a JSON object");
    const auto found = object.find(key);
    if (found == object.end())
        throw std::runtime_error(where + ": no \"" + key + "\"");
    // The reference points into object and is valid only while that JSON lives unchanged.
    return *found;
}

namespace
{
// what: how the message names the value, e.g. "WaveNet layer array 0: \"channels\"".
std::int64_t asInteger(const json& value, const std::string& what)
{
    // Must come before the test below, which is also true for unsigned values: there a value above
    // INT64_MAX would turn negative.
    if (value.is_number_unsigned())
    {
        const auto u = value.get<std::uint64_t>();
        // Saturates instead of wrapping: 2^63 becomes INT64_MAX, which still fails an upper bound
        // below it, though the message then shows the clamped number.
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        constexpr double exact = 9007199254740992.0; // 2^53
        // 16.0 passes as 16 and 16.5 fails the floor test. The size limit also keeps the cast
        // defined, since a double such as 1e300 has no int64 value.
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) <= exact)
            return static_cast<std::int64_t>(d);
    }
    throw std::runtime_error(what + " must be an integer, not " + std::string(value.type_name()));
}

std::int64_t checkBounds(std::int64_t value, const std::string& architecture, const std::string& what,
                         std::int64_t low, std::int64_t high)
{
    // Both ends are inclusive, and outOfRange does not return.
    if (value < low || value > high)
        outOfRange(architecture, what + " " + std::to_string(value));
    return value;
}
} // namespace

std::int64_t integer(const json& object, const char* key, const std::string& where)
{
    return asInteger(member(object, key, where), where + ": \"" + key + "\"");
}

std::int64_t bounded(const json& object, const char* key, const std::string& where,
                     const std::string& architecture, std::int64_t low, std::int64_t high)
{
    // A type fault is thrown before the range is looked at. For 300 channels with a limit of 256
    // the detail reads "ConvNet config channels 300".
    return checkBounds(integer(object, key, where), architecture, where + " " + key, low, high);
}

bool boolean(const json& object, const char* key, const std::string& where)
{
    const json& value = member(object, key, where);
    // The numbers 0 and 1 are refused too.
    if (!value.is_boolean())
        throw std::runtime_error(where + ": \"" + key + "\" must be true or false, not "
                                 + std::string(value.type_name()));
    return value.get<bool>();
}

std::vector<int> boundedList(const json& object, const char* key, const std::string& where,
                             const std::string& architecture, std::int64_t maxCount,
                             std::int64_t low, std::int64_t high)
{
    const json& list = member(object, key, where);
    if (!list.is_array())
        throw std::runtime_error(where + ": \"" + key + "\" must be an array, not "
                                 + std::string(list.type_name()));
    // An empty list is out of range as well, so a caller may rely on at least one element.
    if (list.empty() || static_cast<std::int64_t>(list.size()) > maxCount)
        outOfRange(architecture, where + " " + key + " count " + std::to_string(list.size()));
    std::vector<int> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const std::string what = where + " " + key + "[" + std::to_string(i) + "]";
        // The narrowing to int loses nothing as long as the caller's low and high fit an int, as
        // the limits in NamConfig.h do.
        values.push_back(static_cast<int>(checkBounds(asInteger(list[i], what), architecture, what, low, high)));
    }
    return values;
}

NamActivation activation(const json& object, const char* key, const std::string& where)
{
    // Names match exactly, case included: "relu" ends in NamUnsupported.
    static const std::pair<const char*, NamActivation> names[] = {
        {"Tanh", NamActivation::Tanh},           {"Sigmoid", NamActivation::Sigmoid},
        {"ReLU", NamActivation::ReLU},           {"LeakyReLU", NamActivation::LeakyReLU},
        {"Hardtanh", NamActivation::Hardtanh},   {"SiLU", NamActivation::SiLU},
        {"Hardswish", NamActivation::Hardswish},
    };
    const json& value = member(object, key, where);
    if (value.is_string())
    {
        const auto& name = value.get_ref<const std::string&>();
        for (const auto& [known, kind] : names)
            if (name == known)
                return kind;
        throw NamUnsupported(where + ": activation \"" + name + "\" is not supported");
    }
    throw std::runtime_error(where + ": \"" + key + "\" must be an activation name, not "
                             + std::string(value.type_name()));
}
} // namespace neural::namconfig
