/*
 * Reads a NAM file as a stream of JSON events and splits it into a small tree and a flat float
 * vector for the root "weights" array. The reader keeps a stack of open containers for the tree,
 * and only a depth counter while it is inside the weights. After the parse its failure records
 * become one NamValidationError, and the required keys are checked. Bad weights and wrongly typed
 * members do not fail the parse: they throw later, when the accessor for them is called.
 */
#include "neural/nam/NamDocument.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

namespace neural
{
using nlohmann::json;

// Builds the document tree from the parser's events and diverts the root "weights" array into
// floats. A NAM document is a few levels deep with a few kilobytes besides its weights; the
// limits below keep a hostile one from costing many times its size in tree nodes.
class NamDocumentReader
{
public:
    // Bounds the containers open in the tree; nesting inside the weights array adds no nodes and
    // is not counted.
    static constexpr std::size_t maxDepth = 256;
    static constexpr std::size_t maxTreeBytes = std::size_t{32} << 20;

    explicit NamDocumentReader(NamDocument& target) : document(target) {}

    bool null() { return value(nullptr, "null"); }
    bool boolean(bool b) { return value(b, "a boolean"); }
    // Passes the value twice: as a double for the weights, and as JSON that keeps its integer type
    // for the tree.
    bool number_integer(json::number_integer_t v) { return number(static_cast<double>(v), json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return number(static_cast<double>(v), json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return number(v, json(v)); }
    bool string(json::string_t& s)
    {
        // Counted before the string is placed, so the limit test in place already includes its
        // length.
        treeBytes += s.size();
        return value(std::move(s), "a string");
    }
    bool binary(json::binary_t& b) { return value(json::binary(std::move(b)), "binary data"); }

    bool start_object(std::size_t)
    {
        if (nested("an object"))
            return true;
        // Returning false from an event stops the parser, here for a second reason besides the
        // root's type: the depth limit.
        if (!acceptRoot(true) || !deeper())
            return false;
        return enter(place(json::object()));
    }

    bool end_object()
    {
        // Mirrors the start event: a container inside the weights was only counted, never pushed,
        // so there is nothing to pop.
        if (weightsDepth > 0)
            --weightsDepth;
        else
            stack.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        if (nested("an array"))
            return true;
        if (!acceptRoot(false))
            return false;
        // A stack of one means the root object is the innermost open container, so a "weights"
        // array deeper in the config goes into the tree as usual.
        if (weightsKeyPending && stack.size() == 1)
        {
            weightsKeyPending = false;
            weightsDepth = 1;
            // A repeated "weights" key starts afresh, so the last one counts.
            document.weightValues.clear();
            document.weightsAreArray = true;
            document.weightsFault.clear();
            return true; // the member stays null in the tree
        }
        if (!deeper())
            return false;
        return enter(place(json::array()));
    }

    bool end_array()
    {
        // The closing bracket of the weights array itself takes the depth from 1 to 0, and later
        // events go to the tree again.
        if (weightsDepth > 0)
            --weightsDepth;
        else
            stack.pop_back();
        return true;
    }

    bool key(json::string_t& name)
    {
        // Keys of an object inside the weights have no tree container to go into.
        if (weightsDepth > 0)
            return true;
        treeBytes += name.size() + nodeBytes;
        // Creates a null member, or finds the earlier one when a key repeats, whose value is then
        // overwritten.
        member = &(*stack.back())[name];
        weightsKeyPending = stack.size() == 1 && name == "weights";
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        parseFailure = error.what();
        return false;
    }

    std::string parseFailure;
    std::string limitFailure;
    bool rootNotObject = false;

private:
    // Inside the weights array: nested values are faults of the element they start.
    bool nested(const char* kind)
    {
        if (weightsDepth == 0)
            return false;
        // In [1, [2, 3]] the inner array is one fault and one place holder; 2 and 3 arrive at
        // depth 2 and are skipped, so the count is 2.
        if (weightsDepth == 1)
            fault(kind);
        ++weightsDepth;
        return true;
    }

    bool acceptRoot(bool isObject)
    {
        // Only the very first value is judged as the root. Anything but an object returns false
        // and ends the parse.
        if (!stack.empty() || haveRoot)
            return true;
        haveRoot = true;
        rootNotObject = !isObject;
        return isObject;
    }

    bool number(double v, json&& asJson)
    {
        if (weightsDepth == 1)
        {
            // Tested before the cast, because converting a double beyond float range is undefined.
            // 1e39 is such a fault.
            if (std::abs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
                document.weightValues.push_back(static_cast<float>(v));
            else
                fault("a number beyond float range");
            return true;
        }
        // The null kind is never used: value needs it at depth 1 only, and that case has returned
        // above.
        return value(std::move(asJson), nullptr);
    }

    template <typename Value>
    bool value(Value&& v, const char* kind)
    {
        if (weightsDepth > 0)
        {
            if (weightsDepth == 1)
                fault(kind);
            return true;
        }
        if (!acceptRoot(false))
            return false;
        return place(json(std::forward<Value>(v))) != nullptr;
    }

    bool enter(json* container)
    {
        // Null means place hit the size limit, and false passes the stop on to the parser.
        if (!container)
            return false;
        stack.push_back(container);
        return true;
    }

    bool deeper()
    {
        // 256 containers may be open at once; opening the 257th fails.
        if (stack.size() < maxDepth)
            return true;
        limitFailure = "NAM file nests deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }

    // Stores a value in the innermost open container and returns its address there, which start
    // events push on the stack. The size limit is tested first, so a refused value is not stored.
    json* place(json&& v)
    {
        treeBytes += nodeBytes;
        if (treeBytes > maxTreeBytes)
        {
            limitFailure = "NAM file holds more than " + std::to_string(maxTreeBytes >> 20)
                           + " MiB of data besides its weights";
            return nullptr;
        }
        if (stack.empty())
        {
            document.tree = std::move(v);
            return &document.tree;
        }
        if (weightsKeyPending)
        {
            // A root "weights" that is not an array stays in the tree for the type error.
            weightsKeyPending = false;
            document.weightValues.clear();
            document.weightsAreArray = false;
            document.weightsFault.clear();
        }
        // An array appends the value; an object takes it in the slot that the preceding key event
        // made.
        json& parent = *stack.back();
        if (parent.is_array())
        {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        *member = std::move(v);
        return member;
    }

    void fault(const char* kind)
    {
        // Only the first fault is kept. The vector's size is the element's index: [0.5, null]
        // gives "weight 1 is null, not a float".
        if (document.weightsFault.empty())
            document.weightsFault = "Invalid weight stream: weight "
                                    + std::to_string(document.weightValues.size()) + " is "
                                    + kind + ", not a float";
        document.weightValues.push_back(0.0f); // a place holder, so the count stays the file's
    }

    // What a tree node costs on the heap, roughly (the value, its container slot, a map node).
    static constexpr std::size_t nodeBytes = 96;

    NamDocument& document;
    std::size_t treeBytes = 0;
    // The open containers, root first. The pointers stay valid because only the innermost
    // container grows; an outer array gets its next element, which may move the others, only after
    // the inner one is popped.
    std::vector<json*> stack;
    json* member = nullptr;
    bool haveRoot = false;
    bool weightsKeyPending = false;
    // 0 outside the weights array, 1 among its elements, 2 or more inside a nested value.
    int weightsDepth = 0;
};

namespace
{
template <typename Input>
NamDocument parseDocument(Input&& input)
{
    NamDocument document;
    NamDocumentReader reader(document);
    const bool parsed = json::sax_parse(std::forward<Input>(input), &reader, json::input_format_t::json,
                                        /* strict: text after the first value is ignored */ false);
    // The root and limit faults also make the parse return false, but leave parseFailure empty, so
    // they must be tested before the general message.
    if (reader.rootNotObject)
        throw NamValidationError("NAM file's root is not a JSON object");
    if (!reader.limitFailure.empty())
        throw NamValidationError(reader.limitFailure);
    if (!parsed)
        throw NamValidationError("NAM file is not valid JSON: " + reader.parseFailure);
    // A diverted "weights" array passes too, because its key event already made a null member.
    for (const char* key : {"version", "architecture", "config", "weights"})
        if (!document.root().contains(key))
            throw NamValidationError(std::string("NAM file has no \"") + key + "\"");
    return document;
}
} // namespace

std::string NamDocument::version() const { return tree.at("version").get<std::string>(); }

std::string NamDocument::architecture() const { return tree.at("architecture").get<std::string>(); }

const json& NamDocument::metadata() const
{
    // Static, so that the returned reference stays valid when the file has no metadata.
    static const json none;
    const auto found = tree.find("metadata");
    return found == tree.end() ? none : *found;
}

const std::vector<float>& NamDocument::weights() const
{
    if (!weightsAreArray)
        (void) tree.at("weights").get<std::vector<float>>(); // throws the library's type error
    // The place holder zeros do not get out: a recorded fault throws before the vector is
    // returned.
    if (!weightsFault.empty())
        throw NamDamagedStream(weightsFault);
    return weightValues;
}

double NamDocument::expectedSampleRate() const
{
    const auto found = tree.find("sample_rate");
    // A rate written as a string, or one that is zero or negative, is treated like a missing one
    // and does not fail the load.
    if (found != tree.end() && found->is_number())
    {
        const double rate = found->get<double>();
        if (std::isfinite(rate) && rate > 0.0)
            return rate;
    }
    return -1.0;
}

std::optional<double> NamDocument::loudness() const { return namMetadataLoudness(metadata()); }

std::optional<double> namMetadataLoudness(const json& metadata)
{
    if (!metadata.is_object())
        return std::nullopt;
    const auto found = metadata.find("loudness");
    if (found == metadata.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    // There is no sign test, unlike for the sample rate: a loudness of -18.5 is returned as it is.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

NamDocument readNamDocument(const std::filesystem::path& file)
{
    std::error_code error;
    // The error_code overload makes a file system error count as "not a file" instead of throwing
    // its own exception type.
    if (!std::filesystem::is_regular_file(file, error))
        throw NamValidationError("NAM file is missing or not a file: " + file.string());
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw NamValidationError("NAM file cannot be opened: " + file.string());
    return parseDocument(stream);
}

// The text is needed only during the call, as the document owns its strings and weights.
NamDocument parseNamDocument(std::string_view text) { return parseDocument(text); }
} // namespace neural
