/*
 * Builds small recurrent networks in memory as JSON with random weights, hands them to the AIDA
 * parser and times the result one sample at a time. The parser sees the same document layout it
 * would read from a model, so the tensor shapes made in recurrentModel have to agree with the
 * layer type and unit count. The generator is seeded with the unit count, which gives repeated
 * runs identical weights.
 */
#include "neural/aida/AidaKernels.h"
#include "neural/aida/AidaParser.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Real-time factor at 48 kHz on one core of the recurrent AIDA-X shapes, each followed by a
// dense layer of width 1: "rtf_48k" is compute seconds per second of audio.
namespace
{
using nlohmann::json;

// Recurses one dimension per level: dims {2, 3} gives two arrays of three numbers. dims must not
// be empty, since dims[depth] is read at once.
json randomTensor(std::mt19937& random, const std::vector<int>& dims, size_t depth = 0)
{
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    json a = json::array();
    for (int i = 0; i < dims[depth]; ++i)
        a.push_back(depth + 1 == dims.size() ? json(uniform(random)) : randomTensor(random, dims, depth + 1));
    return a;
}

std::unique_ptr<neural::AidaNetwork> recurrentModel(const std::string& type, int units)
{
    std::mt19937 random(static_cast<unsigned>(units));
    const int gates = type == "lstm" ? 4 : 3;
    // The LSTM takes one bias row and the GRU two: 16 LSTM units need 64 values, 12 GRU units need
    // 2 rows of 36.
    json bias = type == "lstm" ? randomTensor(random, {gates * units}) : randomTensor(random, {2, gates * units});
    json document = {
        {"in_shape", {nullptr, nullptr, 1}},
        {"layers",
         {{{"type", type},
           {"activation", "tanh"},
           {"shape", {nullptr, nullptr, units}},
           {"weights",
            {randomTensor(random, {1, gates * units}), randomTensor(random, {units, gates * units}), bias}}},
          {{"type", "dense"},
           {"activation", ""},
           {"shape", {nullptr, nullptr, 1}},
           {"weights", {randomTensor(random, {units, 1}), randomTensor(random, {1})}}}}}};
    return neural::parseAidaNetwork(document);
}

void runRecurrent(benchmark::State& state, const std::string& type)
{
    auto network = recurrentModel(type, static_cast<int>(state.range(0)));
    constexpr int block = 4800; // 0.1 s at 48 kHz
    std::vector<float> input(block);
    // 0.0571 radians per sample is a tone of about 436 Hz at 48 kHz.
    for (int i = 0; i < block; ++i)
        input[static_cast<size_t>(i)] = 0.5f * std::sin(0.0571f * static_cast<float>(i));
    network->reset();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += network->forward(x);
        benchmark::DoNotOptimize(sum);
    }
    // An iteration stands for 4800 / 48000 = 0.1 s of audio, so one that takes 1 ms reports 0.01.
    state.counters["rtf_48k"] = benchmark::Counter(block / 48000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                       | benchmark::Counter::kInvert);
    state.SetLabel(neural::aida::activeKernels().flavour);
}

void AidaLstmThenDense(benchmark::State& state) { runRecurrent(state, "lstm"); }
void AidaGruThenDense(benchmark::State& state) { runRecurrent(state, "gru"); }

BENCHMARK(AidaLstmThenDense)->Arg(16)->Arg(40);
BENCHMARK(AidaGruThenDense)->Arg(12)->Arg(40);
} // namespace
