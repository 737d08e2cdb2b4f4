/*
 * Turns a JSON document into a runnable network. It returns null when the document is not of this
 * format or names an unknown layer type, and throws AidaParseError when a recognised document is
 * faulty. parseAidaNetwork checks the layer types first, then builds the layers in file order,
 * handing each one's output width to the next as its input width along with a running total of
 * convolution history. makeLayer picks a builder by type; the builder derives tensor dimensions
 * from range-checked fields, and LayerWeights and TensorReader accept weights of exactly those
 * dimensions.
 */
#include "neural/aida/AidaParser.h"

#include "neural/aida/AidaActivationLayer.h"
#include "neural/aida/AidaBatchNorm.h"
#include "neural/aida/AidaConv1d.h"
#include "neural/aida/AidaConv2d.h"
#include "neural/aida/AidaDense.h"
#include "neural/aida/AidaGru.h"
#include "neural/aida/AidaLstm.h"
#include "neural/aida/AidaPrelu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace neural
{
namespace
{
using json = nlohmann::json;

// Besides bounding cost, the caps keep the int products in the builders small: filters times
// features is at most 1024 · 1024 = 1048576.
constexpr int kMaxWidth = 1024;
constexpr int kMaxKernel = 64;
constexpr int kMaxDilation = 4096;
constexpr int kMaxLayers = 64;
// Convolution history is the one cost a short file can make large (dilation × kernel ×
// channels), so the whole network's history is capped.
constexpr long long kMaxHistoryFloats = 8LL << 20; // 32 MiB

// makeLayer treats a type that none of its tests match as "activation", so a name added here needs
// its own branch there too.
constexpr std::array<std::string_view, 10> kLayerTypes = {"dense", "time-distributed-dense", "conv1d", "conv2d",
                                                          "gru",   "lstm",                   "prelu",  "batchnorm",
                                                          "batchnorm2d", "activation"};

// Names the layer in every message: layer 3 ("lstm").
class Where
{
public:
    explicit Where(std::string text) : label(std::move(text)) {}

    // Does not return, so code after a failed check can rely on the tested condition; member, for
    // one, dereferences its iterator without an else.
    [[noreturn]] void fail(const std::string& what) const { throw AidaParseError(label + ": " + what); }

private:
    std::string label;
};

std::string inQuotes(std::string_view key) { return std::string(1, '"').append(key).append(1, '"'); }

// The result refers into the document and is not a copy, so it is valid only while the document
// lives unchanged.
const json& member(const json& object, const char* key, const Where& where)
{
    const auto found = object.find(key);
    if (found == object.end())
        where.fail(inQuotes(key) + " is missing");
    return *found;
}

// Null means that the key is absent. A key that is present with a JSON null still gives a pointer,
// so the caller's type check rejects it instead of applying the default.
const json* optionalMember(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

int readInteger(const json& value, const std::string& what, int lowest, int highest, const Where& where)
{
    // A number written as 3.0 is stored as a float and fails here, even though its value is whole.
    if (! value.is_number_integer())
        where.fail(what + " must be an integer, not " + value.type_name());
    // The library keeps unsigned and signed integers apart, so each is compared in its own 64-bit
    // type. The unsigned branch tests the upper limit first: 18446744073709551615 fails there,
    // before the cast to long long could turn it into -1. That branch needs highest to be zero or
    // more.
    const bool inRange = value.is_number_unsigned() ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
                                                          && static_cast<long long>(value.get<std::uint64_t>()) >= lowest
                                                    : value.get<std::int64_t>() >= lowest
                                                          && value.get<std::int64_t>() <= highest;
    if (! inRange)
        where.fail(what + " is " + value.dump() + "; it must be from " + std::to_string(lowest) + " to "
                   + std::to_string(highest));
    return static_cast<int>(value.get<std::int64_t>());
}

// "kernel_size", "dilation" and the like: a one-element array (a bare integer also reads).
int readSingle(const json& value, const char* key, int lowest, int highest, const Where& where)
{
    if (value.is_array())
    {
        // Both 3 and [3] read as 3, while [3, 3] fails with a count of 2.
        if (value.size() != 1)
            where.fail(inQuotes(key) + " must hold one entry, not " + std::to_string(value.size()));
        return readInteger(value[0], inQuotes(key), lowest, highest, where);
    }
    return readInteger(value, inQuotes(key), lowest, highest, where);
}

// A missing key means identity, but a name that aidaActivationNamed does not know is an error with
// no fallback.
AidaActivation readActivation(const json& layer, const Where& where)
{
    const json* value = optionalMember(layer, "activation");
    if (value == nullptr)
        return AidaActivation::identity;
    if (! value->is_string())
        where.fail("\"activation\" must be a string, not " + std::string(value->type_name()));
    const auto& name = value->get_ref<const std::string&>();
    const auto kind = aidaActivationNamed(name);
    if (! kind)
        where.fail("unknown activation " + inQuotes(name));
    return *kind;
}

// Dimensions {2, 12} become "[2][12]", the same notation that fault uses for a position.
std::string shapeText(const std::vector<int>& dims)
{
    std::string text;
    for (int d : dims)
        text.append("[").append(std::to_string(d)).append("]");
    return text;
}

// Reads a nested array of exactly the given dimensions, row-major, as finite floats.
class TensorReader
{
public:
    // The name and the place are kept by reference, so a reader must not outlive them;
    // LayerWeights::read uses it within one expression.
    TensorReader(const std::string& tensorName, std::vector<int> dimensions, const Where& place)
        : name(tensorName), dims(std::move(dimensions)), where(place)
    {
    }

    // Good for one tensor per reader, because the result is moved out of the member.
    std::vector<float> read(const json& value)
    {
        size_t count = 1;
        for (int d : dims)
            count *= static_cast<size_t>(d);
        // A kernel of [1024][4096] claims 4194304 floats, but only 65536 are reserved up front;
        // beyond that the vector grows as numbers are really found.
        values.reserve(std::min<size_t>(count, 1 << 16)); // the document, not the claim, bounds it
        visit(value, 0);
        // values is a member, so a plain return would copy it.
        return std::move(values);
    }

private:
    // Descends depth-first, which yields row-major order. depth counts the indices already taken,
    // so a number found too early fails the array test and an array nested too deep fails the
    // number test.
    void visit(const json& value, size_t depth)
    {
        if (depth == dims.size())
        {
            if (! value.is_number())
                fault(std::string("a ") + value.type_name(), depth);
            const auto number = static_cast<float>(value.get<double>());
            // The test is on the narrowed value, so 1e39, which is finite as a double but beyond
            // the float range, is rejected too.
            if (! std::isfinite(number))
                fault("a value that is not a finite float (" + value.dump() + ")", depth);
            values.push_back(number);
            return;
        }
        if (! value.is_array())
            fault(std::string("a ") + value.type_name(), depth);
        if (value.size() != static_cast<size_t>(dims[depth]))
            fault(std::to_string(value.size()) + " entries", depth);
        for (size_t i = 0; i < value.size(); ++i)
        {
            // Recorded for fault alone, which turns the path into the position in its message.
            index[depth] = i;
            visit(value[i], depth + 1);
        }
    }

    // Only the first depth entries of index belong to the current path; later ones may be left
    // from an earlier branch. If row 1 of a [2][8] kernel has 7 entries, the message ends "should
    // be [2][8]; found 7 entries at [1]".
    [[noreturn]] void fault(const std::string& found, size_t depth) const
    {
        std::string at;
        for (size_t d = 0; d < depth; ++d)
            at.append("[").append(std::to_string(index[d])).append("]");
        where.fail(name + " should be " + shapeText(dims) + "; found " + found + " at "
                   + (at.empty() ? std::string("its top") : at));
    }

    const std::string& name;
    std::vector<int> dims;
    const Where& where;
    // One slot per dimension. The conv2d kernel uses all four, so a tensor of five dimensions
    // needs a larger array or visit would write past its end.
    std::array<size_t, 4> index{};
    std::vector<float> values;
};

// The "weights" list of one layer, held by reference into the document. read does not check its
// index, so a builder calls expectCount first.
class LayerWeights
{
public:
    LayerWeights(const json& layer, const Where& place) : list(member(layer, "weights", place)), where(place)
    {
        if (! list.is_array())
            where.fail("\"weights\" must be an array, not " + std::string(list.type_name()));
    }

    size_t count() const { return list.size(); }

    // The message names just the two ends of the range. Where a count between them is wrong, as 3
    // is for batch normalisation, the builder has to test for it itself.
    void expectCount(size_t lowest, size_t highest) const
    {
        if (list.size() < lowest || list.size() > highest)
            where.fail("\"weights\" holds " + std::to_string(list.size()) + " arrays; this layer takes "
                       + (lowest == highest ? std::to_string(lowest)
                                            : std::to_string(lowest) + " or " + std::to_string(highest)));
    }

    std::vector<float> read(size_t index, const std::string& name, std::vector<int> dims) const
    {
        return TensorReader(name, std::move(dims), where).read(list[index]);
    }

private:
    const json& list;
    const Where& where;
};

void expectSameWidth(int width, int in, const Where& where)
{
    if (width != in)
        where.fail("\"shape\" gives " + std::to_string(width) + " values per step, but its input has "
                   + std::to_string(in));
}

// The recurrent cells bring their own tanh; any other cell activation is a different cell.
void expectTanhCell(const json& layer, const Where& where)
{
    const json* value = optionalMember(layer, "activation");
    if (value == nullptr)
        return;
    if (! value->is_string())
        where.fail("\"activation\" must be a string, not " + std::string(value->type_name()));
    const auto& name = value->get_ref<const std::string&>();
    if (! name.empty() && name != "tanh")
        where.fail("only the tanh cell runs, not " + inQuotes(name));
}

std::unique_ptr<AidaLayer> makeDense(const json& layer, int in, int width, const Where& where)
{
    const LayerWeights weights(layer, where);
    weights.expectCount(1, 2);
    const auto kernel = weights.read(0, "kernel", {in, width});
    // A layer without a bias gets zeros, so AidaDense is handed width bias values either way.
    const auto bias = weights.count() == 2 ? weights.read(1, "bias", {width})
                                           : std::vector<float>(static_cast<size_t>(width), 0.0f);
    return std::make_unique<AidaDense>(in, width, kernel, bias, readActivation(layer, where));
}

std::unique_ptr<AidaLayer> makeLstm(const json& layer, int in, int width, const Where& where)
{
    expectTanhCell(layer, where);
    const LayerWeights weights(layer, where);
    weights.expectCount(3, 3);
    // The four gates lie side by side in each row. With one input and 16 units the kernel is
    // [1][64], the recurrent kernel [16][64] and the bias [64].
    const auto kernel = weights.read(0, "kernel", {in, 4 * width});
    const auto recurrent = weights.read(1, "recurrent kernel", {width, 4 * width});
    const auto bias = weights.read(2, "bias", {4 * width});
    return std::make_unique<AidaLstm>(in, width, kernel, recurrent, bias);
}

std::unique_ptr<AidaLayer> makeGru(const json& layer, int in, int width, const Where& where)
{
    expectTanhCell(layer, where);
    const LayerWeights weights(layer, where);
    weights.expectCount(3, 3);
    const auto kernel = weights.read(0, "kernel", {in, 3 * width});
    const auto recurrent = weights.read(1, "recurrent kernel", {width, 3 * width});
    // Two bias rows, one for the input product and one for the recurrent product, because the
    // reset-after cell adds them separately. For 8 units this is [2][24]; a flat list of 24 or 48
    // numbers is rejected.
    const auto bias = weights.read(2, "bias", {2, 3 * width});
    return std::make_unique<AidaGru>(in, width, kernel, recurrent, bias);
}

// A time stride drops steps, which a one-in, one-out stream cannot do.
void expectUnitStride(const json& layer, const Where& where)
{
    // An absent key passes as a stride of 1.
    if (const json* strides = optionalMember(layer, "strides"))
        if (readSingle(*strides, "strides", 1, kMaxWidth, where) != 1)
            where.fail("\"strides\" other than 1 cannot run one step at a time");
}

std::unique_ptr<AidaLayer> makeConv1d(const json& layer, int in, int width, long long& history, const Where& where)
{
    const int kernelSize = readSingle(member(layer, "kernel_size", where), "kernel_size", 1, kMaxKernel, where);
    const int dilation = readSingle(member(layer, "dilation", where), "dilation", 1, kMaxDilation, where);
    const json* groupsValue = optionalMember(layer, "groups");
    const int groups = groupsValue ? readInteger(*groupsValue, "\"groups\"", 1, kMaxWidth, where) : 1;
    expectUnitStride(layer, where);
    // Must come before the division in / groups below, which would otherwise drop a remainder.
    // With 8 inputs, 16 outputs and 4 groups, each output sees 2 inputs and the kernel is
    // [kernelSize][2][16].
    if (in % groups != 0 || width % groups != 0)
        where.fail("\"groups\" " + std::to_string(groups) + " does not divide its " + std::to_string(in)
                   + " inputs and " + std::to_string(width) + " outputs");

    // history is shared by the convolution layers of the network, so a layer can fail because of
    // what earlier ones already use.
    history += AidaConv1d::historyFloats(in, kernelSize, dilation);
    // The separate limits are not enough: 1024 channels, kernel 64 and dilation 4096 each pass,
    // yet multiply to 268435456 floats, or 1 GiB. Checking here stops such a file before its
    // weights are read or the layer is built.
    if (history > kMaxHistoryFloats)
        where.fail("the convolution history would need more than 32 MiB");

    const LayerWeights weights(layer, where);
    weights.expectCount(2, 2);
    const auto kernel = weights.read(0, "kernel", {kernelSize, in / groups, width});
    const auto bias = weights.read(1, "bias", {width});
    return std::make_unique<AidaConv1d>(in, width, kernelSize, dilation, groups, kernel, bias,
                                        readActivation(layer, where));
}

// "strides" of a conv2d: the feature stride, alone or after a time stride that must be 1.
int readFeatureStride(const json& layer, const Where& where)
{
    const json* strides = optionalMember(layer, "strides");
    if (strides == nullptr)
        return 1;
    // Two entries are [time, feature]: [1, 2] gives a feature stride of 2 and [2, 1] fails. A lone
    // 2 or [2] is read as the feature stride.
    if (strides->is_array() && strides->size() == 2)
    {
        if (readInteger((*strides)[0], "the time entry of \"strides\"", 1, kMaxWidth, where) != 1)
            where.fail("a time stride other than 1 cannot run one step at a time");
        return readInteger((*strides)[1], "the feature entry of \"strides\"", 1, kMaxWidth, where);
    }
    return readSingle(*strides, "strides", 1, kMaxWidth, where);
}

std::unique_ptr<AidaLayer> makeConv2d(const json& layer, int in, int shapeWidth, long long& history,
                                      const Where& where)
{
    AidaConv2d::Form form;
    form.filtersIn = readInteger(member(layer, "num_filters_in", where), "\"num_filters_in\"", 1, kMaxWidth, where);
    form.featuresIn = readInteger(member(layer, "num_features_in", where), "\"num_features_in\"", 1, kMaxWidth, where);
    form.filtersOut = readInteger(member(layer, "num_filters_out", where), "\"num_filters_out\"", 1, kMaxWidth, where);
    form.kernelTime = readSingle(member(layer, "kernel_size_time", where), "kernel_size_time", 1, kMaxKernel, where);
    form.kernelFeature =
        readSingle(member(layer, "kernel_size_feature", where), "kernel_size_feature", 1, kMaxKernel, where);
    // Optional here, unlike in a conv1d; without the key, form keeps the dilation it starts with.
    // The same holds for padding below.
    if (const json* dilation = optionalMember(layer, "dilation"))
        form.dilation = readSingle(*dilation, "dilation", 1, kMaxDilation, where);
    form.stride = readFeatureStride(layer, where);
    if (const json* padding = optionalMember(layer, "padding"))
    {
        if (! padding->is_string() || (*padding != "valid" && *padding != "same"))
            where.fail("\"padding\" must be \"valid\" or \"same\", not " + padding->dump());
        form.samePadding = *padding == "same";
    }

    // The layer's input is one flat vector of features times filters, so 8 features of 4 filters
    // need a previous layer that is 32 wide.
    if (form.filtersIn * form.featuresIn != in)
        where.fail(std::to_string(form.featuresIn) + " features of " + std::to_string(form.filtersIn)
                   + " filters do not match its input of " + std::to_string(in));
    // For this type the last entry of "shape" counts filters alone, not the flat output width.
    if (shapeWidth != form.filtersOut)
        where.fail("\"shape\" gives " + std::to_string(shapeWidth) + " filters, but \"num_filters_out\" is "
                   + std::to_string(form.filtersOut));
    const int features = AidaConv2d::featuresOut(form);
    // Without padding, a kernel wider than the input features has no position to sit in.
    if (features < 1)
        where.fail("\"valid\" padding leaves no features");
    // makeLayer has limited only the filter count, so the flat width is limited here: 128 features
    // of 16 filters make 2048 values and fail. The next layer takes this width as its input.
    if (features * form.filtersOut > kMaxWidth)
        where.fail("its output of " + std::to_string(features * form.filtersOut) + " values is more than "
                   + std::to_string(kMaxWidth));

    history += AidaConv2d::historyFloats(form);
    if (history > kMaxHistoryFloats)
        where.fail("the convolution history would need more than 32 MiB");

    const LayerWeights weights(layer, where);
    weights.expectCount(2, 2);
    const auto kernel =
        weights.read(0, "kernel", {form.kernelTime, form.kernelFeature, form.filtersIn, form.filtersOut});
    const auto bias = weights.read(1, "bias", {form.filtersOut});
    return std::make_unique<AidaConv2d>(form, kernel, bias, readActivation(layer, where));
}

std::unique_ptr<AidaLayer> makePrelu(const json& layer, int in, int width, const Where& where)
{
    expectSameWidth(width, in, where);
    const LayerWeights weights(layer, where);
    weights.expectCount(1, 1);
    // Fetched directly because the form of alpha decides which dimensions to ask for. expectCount
    // has already ensured that entry 0 exists.
    const json& alpha = member(layer, "weights", where)[0];
    // [[a]] is one slope shared by the whole layer; otherwise one slope per value is expected as
    // [1][width]. The size tests come before each [0] so that an empty array is not indexed, and
    // malformed data is left for the reader to report.
    const bool shared = alpha.is_array() && alpha.size() == 1 && alpha[0].is_array() && alpha[0].size() == 1;
    return std::make_unique<AidaPrelu>(width, weights.read(0, "alpha", {1, shared ? 1 : width}));
}

// channels: the statistics' length; they repeat across every feature of a 2-D layer.
std::unique_ptr<AidaLayer> makeBatchNorm(const json& layer, int in, int channels, const Where& where)
{
    const json& epsilonValue = member(layer, "epsilon", where);
    if (! epsilonValue.is_number())
        where.fail("\"epsilon\" must be a number, not " + std::string(epsilonValue.type_name()));
    const double epsilon = epsilonValue.get<double>();

    const LayerWeights weights(layer, where);
    weights.expectCount(2, 4);
    // expectCount lets 3 through as part of its range from 2 to 4, but gamma and beta come as a
    // pair or not at all.
    if (weights.count() == 3)
        where.fail("\"weights\" holds 3 arrays; this layer takes 4 (gamma, beta, mean, variance) or 2 (mean, variance)");
    // Without the pair, gamma is 1 and beta 0, which leaves plain normalisation, and mean and
    // variance move up to positions 0 and 1.
    const bool affine = weights.count() == 4;
    const auto gamma = affine ? weights.read(0, "gamma", {channels}) : std::vector<float>(static_cast<size_t>(channels), 1.0f);
    const auto beta = affine ? weights.read(1, "beta", {channels}) : std::vector<float>(static_cast<size_t>(channels), 0.0f);
    const auto mean = weights.read(affine ? 2 : 0, "mean", {channels});
    const auto variance = weights.read(affine ? 3 : 1, "variance", {channels});

    std::vector<float> scale(static_cast<size_t>(in));
    std::vector<float> offset(static_cast<size_t>(in));
    for (size_t i = 0; i < static_cast<size_t>(in); ++i)
    {
        // The channel runs fastest in the flat input: with 3 channels, values 0 to 5 use
        // statistics 0, 1, 2, 0, 1, 2. For a plain batchnorm channels equals in, so c is i.
        const size_t c = i % static_cast<size_t>(channels);
        // Folds gamma · (x - mean) / sqrt(variance + epsilon) + beta into scale · x + offset. With
        // gamma 2, beta 1, mean 3, variance 4 and epsilon 0, the scale is 1 and the offset 1 - 3 =
        // -2, so x = 5 gives 3 either way.
        const double s = gamma[c] / std::sqrt(static_cast<double>(variance[c]) + epsilon);
        scale[i] = static_cast<float>(s);
        offset[i] = static_cast<float>(beta[c] - mean[c] * s);
        // A zero sum divides by zero and a negative one has no real root; both show up as an
        // infinity or NaN, so testing the results covers them.
        if (! std::isfinite(scale[i]) || ! std::isfinite(offset[i]))
            where.fail("variance + epsilon must be positive (channel " + std::to_string(c) + ")");
    }
    return std::make_unique<AidaBatchNorm>(std::move(scale), std::move(offset));
}

std::unique_ptr<AidaLayer> makeBatchNorm2d(const json& layer, int in, int shapeWidth, const Where& where)
{
    const int filters = readInteger(member(layer, "num_filters_in", where), "\"num_filters_in\"", 1, kMaxWidth, where);
    const int features =
        readInteger(member(layer, "num_features_in", where), "\"num_features_in\"", 1, kMaxWidth, where);
    if (filters * features != in)
        where.fail(std::to_string(features) + " features of " + std::to_string(filters)
                   + " filters do not match its input of " + std::to_string(in));
    if (shapeWidth != filters)
        where.fail("\"shape\" gives " + std::to_string(shapeWidth) + " filters, but \"num_filters_in\" is "
                   + std::to_string(filters));
    // The statistics are per filter, so filters is passed as the channel count and makeBatchNorm
    // repeats them for each feature.
    return makeBatchNorm(layer, in, filters, where);
}

std::unique_ptr<AidaLayer> makeLayer(const json& layer, std::string_view type, int in, long long& history,
                                     const Where& where)
{
    const json& shape = member(layer, "shape", where);
    if (! shape.is_array() || shape.empty())
        where.fail("\"shape\" must be a non-empty array");
    // Earlier entries are not looked at, so [null, null, 16] gives 16.
    const int width = readInteger(shape.back(), "the last entry of \"shape\"", 1, kMaxWidth, where);

    if (type == "dense" || type == "time-distributed-dense")
        return makeDense(layer, in, width, where);
    if (type == "lstm")
        return makeLstm(layer, in, width, where);
    if (type == "gru")
        return makeGru(layer, in, width, where);
    if (type == "conv1d")
        return makeConv1d(layer, in, width, history, where);
    if (type == "conv2d")
        return makeConv2d(layer, in, width, history, where);
    if (type == "prelu")
        return makePrelu(layer, in, width, where);
    if (type == "batchnorm")
    {
        expectSameWidth(width, in, where);
        return makeBatchNorm(layer, in, in, where);
    }
    if (type == "batchnorm2d")
        return makeBatchNorm2d(layer, in, width, where);
    // The type check in parseAidaNetwork leaves just this type by now; an unknown name does not
    // get this far.
    expectSameWidth(width, in, where); // "activation"
    return std::make_unique<AidaActivationLayer>(in, readActivation(layer, where));
}

bool knownType(std::string_view type)
{
    for (auto known : kLayerTypes)
        if (type == known)
            return true;
    return false;
}
} // namespace

// Null tells the caller that this is not a network this runtime reads, while an exception means
// that it is one but cannot be built. The order of the checks decides which of the two a bad
// document gets.
std::unique_ptr<AidaNetwork> parseAidaNetwork(const json& document)
{
    if (! document.is_object())
        return nullptr;
    const json* inShape = optionalMember(document, "in_shape");
    const json* layerList = optionalMember(document, "layers");
    if (inShape == nullptr || layerList == nullptr || ! inShape->is_array() || ! layerList->is_array())
        return nullptr;

    const Where model("model");
    if (layerList->empty())
        model.fail("\"layers\" is empty");
    if (layerList->size() > static_cast<size_t>(kMaxLayers))
        model.fail("\"layers\" holds " + std::to_string(layerList->size()) + " layers; at most "
                   + std::to_string(kMaxLayers) + " run");

    // Every type is checked before any layer is built, so that a file with a layer this
    // runtime does not know is reported as such rather than by a later fault.
    std::vector<std::string_view> types;
    // The pass stops at the first unknown type. An unknown type in layer 5 gives null even if
    // layer 1 has bad weights, but a layer 1 without "type" throws before layer 5 is seen.
    for (size_t i = 0; i < layerList->size(); ++i)
    {
        const json& layer = (*layerList)[i];
        const Where where("layer " + std::to_string(i + 1));
        if (! layer.is_object())
            where.fail(std::string("must be an object, not ") + layer.type_name());
        const json& type = member(layer, "type", where);
        if (! type.is_string())
            where.fail(std::string("\"type\" must be a string, not ") + type.type_name());
        // The view points at the string inside the document, which stays alive and unchanged for
        // the whole call, so nothing is copied.
        types.push_back(type.get_ref<const std::string&>());
        if (! knownType(types.back()))
            return nullptr;
    }

    if (inShape->empty())
        model.fail("\"in_shape\" is empty");
    // The range is wider than the one value accepted, so that an input of 2 gets the message below
    // and not a bare range error.
    const int inputs = readInteger(inShape->back(), "the last entry of \"in_shape\"", 1, kMaxWidth, model);
    if (inputs != 1)
        model.fail("the network takes " + std::to_string(inputs) + " values per step; only one value per step can be fed");

    std::vector<std::unique_ptr<AidaLayer>> layers;
    long long history = 0;
    int width = inputs;
    for (size_t i = 0; i < layerList->size(); ++i)
    {
        const Where where("layer " + std::to_string(i + 1) + " (" + inQuotes(types[i]) + ")");
        layers.push_back(makeLayer((*layerList)[i], types[i], width, history, where));
        // Taken from the built layer and not from "shape", which for the 2-D types gives filters
        // and not the flat width.
        width = layers.back()->outSize();
    }

    const json* skip = optionalMember(document, "in_skip");
    // Only a number equal to 1 turns the residual on; 1 and 1.0 both do. Other values, true among
    // them, leave it off without an error.
    const bool addInput = skip != nullptr && skip->is_number() && skip->get<double>() == 1.0;
    return std::make_unique<AidaNetwork>(std::move(layers), addInput);
}
} // namespace neural
