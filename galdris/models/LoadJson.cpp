/*
 * Reads the first JSON value of a text through the library's SAX interface, which reports values,
 * keys and brackets as calls. One reader hands them all to the library's tree builder; the other
 * notes the root's keys and hands on only what lies under "metadata", so long weight arrays cost
 * no tree. Both count open containers and throw when there are too many. A caller gets either a
 * value or an exception.
 */
#include "galdris/models/LoadJson.h"

#include <optional>
#include <stdexcept>

namespace galdris::detail
{
namespace
{
using json = nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

[[noreturn]] void tooDeep()
{
    throw std::runtime_error("JSON nests deeper than " + std::to_string(maxJsonDepth) + " levels");
}

// Builds the whole tree, counting containers on the way in.
class BoundedDom
{
public:
    explicit BoundedDom(json& root) : builder(root) {}

    bool null() { return builder.null(); }
    bool boolean(bool v) { return builder.boolean(v); }
    bool number_integer(json::number_integer_t v) { return builder.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return builder.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return builder.number_float(v, s); }
    bool string(json::string_t& v) { return builder.string(v); }
    bool binary(json::binary_t& v) { return builder.binary(v); }
    bool key(json::string_t& v) { return builder.key(v); }
    bool start_object(std::size_t n) { enter(); return builder.start_object(n); }
    bool end_object() { --depth; return builder.end_object(); }
    bool start_array(std::size_t n) { enter(); return builder.start_array(n); }
    bool end_array() { --depth; return builder.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const json::exception& error)
    {
        // The builder throws the error itself, as its exceptions are on by default, so the
        // library's message reaches the caller.
        return builder.parse_error(position, token, error);
    }

private:
    void enter()
    {
        // Counted before the builder sees the container: 64 open levels pass, the 65th throws.
        if (++depth > maxJsonDepth)
            tooDeep();
    }

    DomBuilder builder;
    int depth = 0;
};

// Records the root's type and keys and builds only the root's "metadata" value.
class OutlineReader
{
public:
    explicit OutlineReader(JsonOutline& o) : outline(o) {}

    bool null() { return value([&](DomBuilder& b) { return b.null(); }, [] { return json(nullptr); }); }
    bool boolean(bool v) { return value([&](DomBuilder& b) { return b.boolean(v); }, [&] { return json(v); }); }
    bool number_integer(json::number_integer_t v)
    {
        return value([&](DomBuilder& b) { return b.number_integer(v); }, [&] { return json(v); });
    }
    bool number_unsigned(json::number_unsigned_t v)
    {
        return value([&](DomBuilder& b) { return b.number_unsigned(v); }, [&] { return json(v); });
    }
    bool number_float(json::number_float_t v, const json::string_t& s)
    {
        return value([&](DomBuilder& b) { return b.number_float(v, s); }, [&] { return json(v); });
    }
    bool string(json::string_t& v) { return value([&](DomBuilder& b) { return b.string(v); }, [&] { return json(v); }); }
    bool binary(json::binary_t& v) { return value([&](DomBuilder& b) { return b.binary(v); }, [&] { return json(v); }); }

    bool key(json::string_t& k)
    {
        // Inside metadata, keys belong to the tree being built, not to the root.
        if (capture)
            return capture->key(k);
        if (depth == 1 && outline.isObject)
        {
            outline.rootKeys.insert(k);
            // Set anew for each root key, so a repeated "metadata" replaces the earlier value.
            metadataNext = k == "metadata";
        }
        return true;
    }

    bool start_object(std::size_t n)
    {
        if (depth == 0)
            outline.isObject = true;
        return open([&](DomBuilder& b) { return b.start_object(n); });
    }
    bool start_array(std::size_t n) { return open([&](DomBuilder& b) { return b.start_array(n); }); }
    bool end_object() { return close([&](DomBuilder& b) { return b.end_object(); }); }
    bool end_array() { return close([&](DomBuilder& b) { return b.end_array(); }); }

    bool parse_error(std::size_t, const std::string&, const json::exception& error)
    {
        // The library's own text ("[json.exception.parse_error.101] ...") is the detail.
        throw error;
    }

private:
    // Takes two callables of which at most one runs: forward while a metadata container is being
    // built, scalar when the root's "metadata" is itself a plain value. For other values neither
    // runs, so no json object is made for each weight.
    template <typename Forward, typename Make>
    bool value(Forward forward, Make scalar)
    {
        if (capture)
            return forward(*capture);
        if (metadataNext && depth == 1)
            outline.metadata = scalar();
        metadataNext = false;
        return true;
    }

    template <typename Forward>
    bool open(Forward forward)
    {
        if (++depth > maxJsonDepth)
            tooDeep();
        // Depth 2 is a container directly under the root. The builder keeps a reference to
        // outline.metadata, so that is cleared first and has to stay put until the container
        // closes.
        if (!capture && metadataNext && depth == 2)
        {
            outline.metadata = json();
            capture.emplace(outline.metadata);
            captureDepth = depth;
        }
        metadataNext = false;
        return capture ? forward(*capture) : true;
    }

    template <typename Forward>
    bool close(Forward forward)
    {
        bool result = true;
        if (capture)
        {
            result = forward(*capture);
            // Tested before depth drops, so the closing level equals the opening one. In
            // {"metadata":{"a":[1]}} the inner object starts the capture at 2, the array closes at
            // 3 and leaves it on, and the object closing at 2 ends it.
            if (depth == captureDepth)
                capture.reset();
        }
        --depth;
        return result;
    }

    JsonOutline& outline;
    int depth = 0;
    bool metadataNext = false;
    std::optional<DomBuilder> capture;
    int captureDepth = 0;
};
} // namespace

json parseJsonPrefix(std::string_view text)
{
    json root;
    BoundedDom reader(root);
    // The last argument turns strict mode off, which lets text after the value pass.
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, false))
        throw std::runtime_error("JSON could not be read");
    return root;
}

JsonOutline outlineJsonPrefix(std::string_view text)
{
    JsonOutline outline;
    OutlineReader reader(outline);
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, false))
        throw std::runtime_error("JSON could not be read");
    return outline;
}
} // namespace galdris::detail
