#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>

namespace galdris::detail
{
// Loaders read JSON from files of unknown origin: nesting beyond this is refused.
inline constexpr int maxJsonDepth = 64;

// The first JSON value of the text (text after it is ignored), as a tree. Throws the JSON
// library's parse error, or std::runtime_error when the value nests deeper than maxJsonDepth.
nlohmann::json parseJsonPrefix(std::string_view text);

// What the dispatcher needs to know of a JSON model file, without building a tree of a whole
// capture's weights.
struct JsonOutline
{
    bool isObject = false;
    std::set<std::string> rootKeys;
    nlohmann::json metadata; // the root's "metadata" value (null when absent)

    bool has(const char* key) const { return rootKeys.count(key) != 0; }
};

// Checks the first JSON value of the text as parseJsonPrefix does and outlines it.
JsonOutline outlineJsonPrefix(std::string_view text);
} // namespace galdris::detail
