// One table of real-time factors (counter "rtf": seconds of work per second of audio at 48 kHz,
// blocks of 64, lower is better) for the NAM and AIDA-X networks on every kernel set this
// processor runs. QUORVANE_KERNELS=baseline|avx2|avx512 keeps one set.

#include "neural/aida/AidaKernels.h"
#include "neural/aida/AidaParser.h"
#include "neural/dsp/WavFile.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;
constexpr int block = 64;

std::string fixture(const std::string& name) { return std::string(QUORVANE_FIXTURES_DIR) + "/nam/" + name; }

// Samples 24000 to 71999 of the first channel, that is 0.5 s to 1.5 s at 48 kHz, so the file must
// hold at least 72000 samples. The static is filled on the first call, inside a running benchmark,
// and later benchmarks share the same copy.
const std::vector<float>& oneSecond()
{
    static const std::vector<float> signal = [] {
        const auto all = neural::readWav(fixture("input.wav")).channels.at(0);
        return std::vector<float>(all.begin() + 24000, all.begin() + 72000);
    }();
    return signal;
}

// One instruction set as the two runtimes name it: a path value for NAM, a pointer to a kernel
// table for AIDA-X. The pointer must not be null, since runAida dereferences it. The benchmarks
// hold copies of this struct, so the table it points to has to outlive them.
struct Set
{
    const char* name;
    neural::NamKernelPath nam;
    const neural::aida::KernelSet* aida;
};

// Makes an LSTM without a model file. The weight count must match what the builder consumes for
// this config: one layer of 24 needs 25 + 24 * (4 * (1 + 24) + 6) = 2569 values, and two layers of
// 16 need 17 + 1184 + 2144 = 3345. The seed depends on the shape alone, so the kernel sets are
// compared on identical weights.
std::unique_ptr<neural::NamNetwork> namLstm(int layers, int hidden, neural::NamKernelPath path)
{
    std::mt19937 random(static_cast<unsigned>(layers * 100 + hidden));
    std::uniform_real_distribution<float> uniform(-0.4f, 0.4f);
    std::size_t count = static_cast<std::size_t>(hidden) + 1;
    // The first layer sees the single input sample, later ones the hidden outputs of the layer
    // before, hence 1 or hidden as the input width.
    for (int l = 0; l < layers; ++l)
        count += static_cast<std::size_t>(hidden) * (4 * ((l == 0 ? 1 : hidden) + hidden) + 6);
    std::vector<float> weights(count);
    for (auto& w : weights)
        w = uniform(random);
    const json config = {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", hidden}};
    return neural::buildNamNetwork("0.5.4", "LSTM", config, json(), weights, 48000.0, path);
}

// Nested arrays of the given dimensions, filled depth first from the generator; the order of calls
// therefore decides which values a tensor gets.
json randomTensor(std::mt19937& random, const std::vector<int>& dims, std::size_t depth = 0)
{
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    json a = json::array();
    for (int i = 0; i < dims[depth]; ++i)
        a.push_back(depth + 1 == dims.size() ? json(uniform(random)) : randomTensor(random, dims, depth + 1));
    return a;
}

// The seed is the unit count, so the kernel sets run the same network. An LSTM has four gate
// blocks and one bias row, a GRU three and two bias rows: 40 GRU units take a 2 by 120 bias.
std::unique_ptr<neural::AidaNetwork> aidaRecurrent(const std::string& type, int units)
{
    std::mt19937 random(static_cast<unsigned>(units));
    const int gates = type == "lstm" ? 4 : 3;
    const json bias = type == "lstm" ? randomTensor(random, {gates * units}) : randomTensor(random, {2, gates * units});
    const json document = {
        {"in_shape", {nullptr, nullptr, 1}},
        {"layers",
         {{{"type", type},
           {"activation", "tanh"},
           {"shape", {nullptr, nullptr, units}},
           {"weights", {randomTensor(random, {1, gates * units}), randomTensor(random, {units, gates * units}), bias}}},
          {{"type", "dense"},
           {"activation", ""},
           {"shape", {nullptr, nullptr, 1}},
           {"weights", {randomTensor(random, {units, 1}), randomTensor(random, {1})}}}}}};
    return neural::parseAidaNetwork(document);
}

// Valid only where one iteration processes exactly one second of audio: the inverted rate is then
// time divided by iterations. 100 iterations in 2 s give 0.02.
void setRtf(benchmark::State& state, const char* setName)
{
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(setName);
}

// The network must be reset for this block size before the first process call. It is not reset
// between iterations, so the second of input repeats as one continuous stream.
void runNam(benchmark::State& state, neural::NamNetwork& network, const char* setName)
{
    network.reset(48000.0, block);
    const auto& input = oneSecond();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (std::size_t done = 0; done < input.size(); done += block)
            network.process(input.data() + done, output.data() + done,
                            static_cast<int>(std::min<std::size_t>(block, input.size() - done)));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    setRtf(state, setName);
}

// Unlike the NAM path, which is fixed when the network is built, the AIDA-X kernels are chosen
// through a call that names no network. They are therefore selected before any sample runs and set
// back to the best ones afterwards, so the choice does not carry over into what runs next.
void runAida(benchmark::State& state, neural::AidaNetwork& network, const Set& set)
{
    neural::aida::useKernels(*set.aida);
    network.reset();
    const auto& input = oneSecond();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
            output[i] = network.forward(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    neural::aida::useKernels(neural::aida::bestKernels());
    setRtf(state, set.name);
}

// The lambda runs while the program's static objects are initialised, which puts the benchmarks in
// the registry before main starts. A set beyond the baseline is added only if both runtimes can
// use it, so that a label means the same for NAM and AIDA-X rows.
const bool registered = [] {
    std::vector<Set> sets = {{"baseline", neural::NamKernelPath::Baseline, &neural::aida::baselineKernels()}};
    if (neural::aida::avx2Kernels() && neural::namKernelsSupported(neural::NamKernelPath::Avx2))
        sets.push_back({"avx2", neural::NamKernelPath::Avx2, neural::aida::avx2Kernels()});
    if (neural::aida::avx512Kernels() && neural::namKernelsSupported(neural::NamKernelPath::Avx512))
        sets.push_back({"avx512", neural::NamKernelPath::Avx512, neural::aida::avx512Kernels()});
    // The name must match exactly; a value that equals none of the available sets leaves nothing
    // to register.
    if (const char* only = std::getenv("QUORVANE_KERNELS"))
        std::erase_if(sets, [&](const Set& s) { return std::string(only) != s.name; });

    for (const Set& set : sets)
    {
        // The set name ends the benchmark name, as in Rtf/nam_lstm_2x8/avx2, so a filter can pick
        // one model or one set.
        const std::string suffix = std::string("/") + set.name;
        for (const char* model : {"standard", "wavenet_tiny", "lstm_1x3", "lstm_2x8", "convnet_bn"})
            benchmark::RegisterBenchmark(("Rtf/nam_" + std::string(model) + suffix).c_str(),
                                         [set, model = std::string(model)](benchmark::State& s) {
                                             // Built when the benchmark runs, so a filtered-out
                                             // model is not loaded; this happens before the timing
                                             // loop and stays out of the figure.
                                             auto network = neural::buildNamNetwork(
                                                 neural::readNamDocument(fixture(model + ".nam")), set.nam);
                                             runNam(s, *network, set.name);
                                         })
                ->Unit(benchmark::kMillisecond)->UseRealTime();
        // The callbacks run after this loop and the vector of sets are gone, so the set and the
        // shape are captured by value.
        for (const auto& [layers, hidden] : {std::pair{1, 24}, std::pair{2, 16}})
            benchmark::RegisterBenchmark(("Rtf/nam_lstm_" + std::to_string(layers) + "x" + std::to_string(hidden) + suffix).c_str(),
                                         [set, layers = layers, hidden = hidden](benchmark::State& s) {
                                             auto network = namLstm(layers, hidden, set.nam);
                                             runNam(s, *network, set.name);
                                         })
                ->Unit(benchmark::kMillisecond)->UseRealTime();
        for (const auto& [type, units] : {std::pair{"lstm", 12}, std::pair{"lstm", 16}, std::pair{"lstm", 40},
                                          std::pair{"gru", 12}, std::pair{"gru", 40}})
            benchmark::RegisterBenchmark(("Rtf/aida_" + std::string(type) + std::to_string(units) + suffix).c_str(),
                                         [set, type = std::string(type), units = units](benchmark::State& s) {
                                             auto network = aidaRecurrent(type, units);
                                             runAida(s, *network, set);
                                         })
                ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    // The value itself carries nothing; the constant exists so that its initialiser runs.
    return true;
}();
} // namespace
