// Real-time factor of the NAM runtime: the time one core takes to process one second of the
// reference input at 48 kHz, in blocks of 32 to 512 samples, with the kernels this processor
// runs ("best") and with the baseline x86-64 ones. Counter "rtf" is that factor (lower is better).

#include "neural/dsp/WavFile.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::string fixture(const std::string& name) { return std::string(QUORVANE_FIXTURES_DIR) + "/nam/" + name; }

const std::vector<float>& oneSecond()
{
    // The reference input from 0.5 s on (past its leading silence), one second of it.
    static const std::vector<float> signal = [] {
        const auto all = neural::readWav(fixture("input.wav")).channels.at(0);
        return std::vector<float>(all.begin() + 24000, all.begin() + 72000);
    }();
    return signal;
}

void realTimeFactor(benchmark::State& state, const std::string& model, neural::NamKernelPath path)
{
    const int block = static_cast<int>(state.range(0));
    auto network = neural::buildNamNetwork(neural::readNamDocument(fixture(model + ".nam")), path);
    network->reset(48000.0, block);
    const auto& input = oneSecond();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (std::size_t done = 0; done < input.size(); done += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - done));
            network->process(input.data() + done, output.data() + done, n);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Seconds of audio per iteration, as a rate, inverted: seconds of work per second of audio.
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(neural::namKernels(path).name);
}

const bool registered = [] {
    struct Path
    {
        neural::NamKernelPath path;
        const char* name;
    };
    const Path paths[] = {{neural::NamKernelPath::Best, "best"}, {neural::NamKernelPath::Baseline, "baseline"}};
    for (const auto& [path, pathName] : paths)
    {
        benchmark::RegisterBenchmark(("NamRtf/standard/" + std::string(pathName)).c_str(),
                                     [path = path](benchmark::State& s) { realTimeFactor(s, "standard", path); })
            ->Arg(32)->Arg(64)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (const char* model : {"wavenet_tiny", "wavenet_gated", "lstm_1x3", "lstm_2x8", "convnet_bn", "linear_bias"})
            benchmark::RegisterBenchmark(("NamRtf/" + std::string(model) + "/" + pathName).c_str(),
                                         [path = path, model = std::string(model)](benchmark::State& s) {
                                             realTimeFactor(s, model, path);
                                         })
                ->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return true;
}();
} // namespace
