/*
 * Finds the lag, polarity and level at which two model chains sum best, by rendering one signal
 * through private copies of both. buildOfflineChain sets up each chain, render fills its output,
 * and the outputs are delayed by their given latencies before they are compared. Correlation then
 * yields a few candidate lags, the band sums pick one of them, and the K-weighted outputs give the
 * level and the correlation curve. The stop function is asked along the way, so an abandoned
 * measurement ends early.
 */
#include "galdris/dsp/MeasureChains.h"

#include "galdris/dsp/MeasurementSignal.h"
#include "galdris/dsp/NoiseGate.h"
#include "galdris/models/ModelLoader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace galdris
{
namespace
{
constexpr int kBlock = 512;
constexpr float kPlayingThreshold = 0.003f;
constexpr double kSilentEnergy = 1e-12;

bool stopped(const MeasureStop& stop) { return stop && stop(); }

std::filesystem::path pathOf(const std::string& utf8)
{
    // The u8string makes the path constructor read the bytes as UTF-8; a plain string would be
    // read in the platform's narrow encoding, which on Windows may be another one.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Renders in blocks of at most 512 samples; false when asked to stop.
bool render(ChainState& chain, const std::vector<float>& in, std::vector<float>& out, const MeasureStop& stop)
{
    out.assign(in.size(), 0.0f);
    for (std::size_t pos = 0; pos < in.size(); pos += kBlock)
    {
        if (stopped(stop))
            return false;
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, in.size() - pos));
        chain.process(in.data() + pos, in.data() + pos, out.data() + pos, out.data() + pos, n);
    }
    return true;
}

// The output delayed by latency samples, at the same length.
void delayBy(std::vector<float>& y, int latency)
{
    if (latency <= 0 || y.empty())
        return;
    // A latency beyond the length is cut to it, which leaves pure silence. The move runs backward
    // because source and target can overlap.
    const auto shift = std::min<std::size_t>(static_cast<std::size_t>(latency), y.size());
    std::move_backward(y.begin(), y.end() - static_cast<std::ptrdiff_t>(shift), y.end());
    std::fill_n(y.begin(), shift, 0.0f);
}

double windowEnergy(const std::vector<float>& y, std::size_t start)
{
    double e = 0.0;
    for (std::size_t i = start; i < y.size(); ++i)
        e += static_cast<double>(y[i]) * static_cast<double>(y[i]);
    return e;
}

// One possible alignment. strength is the size of the normalised correlation and polarity its
// sign; score, the level in the worst band, is filled in later and decides between the strong
// ones.
struct Candidate
{
    int lag = 0;
    float polarity = 1.0f;
    double strength = 0.0;
    float score = 0.0f;
};
} // namespace

std::vector<float> recentAudio(const std::vector<float>& signal, double seconds, double sampleRate)
{
    const auto n = static_cast<std::size_t>(seconds * sampleRate);
    if (signal.size() <= n)
        return {};
    std::vector<float> last(signal.end() - static_cast<std::ptrdiff_t>(n), signal.end());
    const auto loud = std::count_if(last.begin(), last.end(), [](float x) { return std::abs(x) > kPlayingThreshold; });
    // Counts samples, not elapsed time: at 48 kHz, 48000 of them have to be loud, so a span
    // shorter than one second yields an empty result whatever it holds.
    if (static_cast<double>(loud) < sampleRate)
        return {};
    return last;
}

std::string buildOfflineChain(const BlockSpec& spec, const GaldrisEngine::Params& params,
                              const DualRig::ChainPaths& paths, ChainState& chain, const MeasureStop& stop)
{
    chain.prepare(spec);
    chain.input = std::clamp(params.input, 0.0f, 1.0f);
    chain.output = 0.5f; // unity
    chain.mix = 1.0f;    // all wet
    chain.normalise = params.normalise;
    chain.ampon = true;
    chain.cabon = true;
    chain.gate = NoiseGate::kOff;

    // An empty path is refused before ampOff is looked at, so a chain with its amp switched off
    // still has to name one.
    if (paths.ampPath.empty())
        return "no amp";
    if (! paths.ampOff)
    {
        if (stopped(stop))
            return "stopped";
        auto loaded = loadModelFile(pathOf(paths.ampPath));
        if (loaded.status != LoadResult::loaded || loaded.model == nullptr)
            return loaded.message.isNotEmpty() ? loaded.message.toStdString() : std::string("no model");
        GaldrisEngine::swapModel(chain, chain.amp, std::move(loaded.model), false);
    }
    if (! paths.cabPath.empty())
    {
        if (stopped(stop))
            return "stopped";
        auto loaded = loadModelFile(pathOf(paths.cabPath));
        if (loaded.ok())
            GaldrisEngine::swapModel(chain, chain.cabinet, std::move(loaded.model), false);
    }
    chain.reset();
    return {};
}

// valid is set as the very last step. A stop or a chain that cannot be built returns an untouched
// record, while silence or too short a signal returns m as far as it was filled, so valid has to
// be tested before the other fields are used.
ChainMeasurement measureChains(const DualRig::ChainPaths& first, const DualRig::ChainPaths& second,
                               const GaldrisEngine::Params& params, double sampleRate,
                               const std::vector<float>& signal, int maxAlign, const MeasureStop& stop)
{
    ChainMeasurement m;
    const ChainMeasurement invalid;
    const BlockSpec spec { sampleRate, kBlock };
    auto chainA = std::make_unique<ChainState>();
    auto chainB = std::make_unique<ChainState>();
    if (! buildOfflineChain(spec, params, first, *chainA, stop).empty() || stopped(stop))
        return invalid;
    if (! buildOfflineChain(spec, params, second, *chainB, stop).empty() || stopped(stop))
        return invalid;

    std::vector<float> phrase;
    if (signal.empty())
        makeTestSignal(phrase, sampleRate);
    const auto& x = signal.empty() ? phrase : signal;
    m.fromPlaying = ! signal.empty();

    std::vector<float> yA, yB;
    if (! render(*chainA, x, yA, stop) || ! render(*chainB, x, yB, stop))
        return invalid;
    chainA.reset();
    chainB.reset();
    delayBy(yA, first.latency);
    delayBy(yB, second.latency);

    // The first quarter second, 12000 samples at 48 kHz, stays out of the energies, correlations
    // and band sums.
    const auto s = static_cast<std::size_t>(std::floor(sampleRate * 0.25));
    const std::size_t end = x.size();
    if (s >= end)
        return m;
    const double energyA = windowEnergy(yA, s);
    const double energyB = windowEnergy(yB, s);
    if (energyA <= kSilentEnergy || energyB <= kSilentEnergy)
        return m;

    // The lag search.
    if (stopped(stop))
        return invalid;
    const int maxLag = static_cast<int>(std::lround(sampleRate * 0.003));
    const double norm = std::sqrt(energyA * energyB);
    const LagDotContext ab { s, end, yB, yA };
    std::vector<std::pair<int, double>> lags;
    for (int k = -maxLag; k <= maxLag; ++k)
        lags.emplace_back(k, lagDot(ab, k) / norm);
    // Equal magnitudes keep the smaller lag first.
    std::stable_sort(lags.begin(), lags.end(),
                     [](const auto& l, const auto& r) { return std::abs(l.second) > std::abs(r.second); });

    // Neighbouring lags of one peak would otherwise fill the list. At 48 kHz, once lag 20 is
    // taken, 28 is dropped and 29 may stay.
    const int minSep = std::max(2, static_cast<int>(std::lround(sampleRate * 8.0 / 48000.0)));
    std::vector<Candidate> candidates;
    for (const auto& [lag, c] : lags)
    {
        if (candidates.size() == 6)
            break;
        if (lag > maxAlign)
            continue;
        const bool apart = std::all_of(candidates.begin(), candidates.end(),
                                       [&](const Candidate& other) { return std::abs(other.lag - lag) > minSep; });
        if (apart)
            candidates.push_back({ lag, c < 0.0 ? -1.0f : 1.0f, std::abs(c), 0.0f });
    }
    if (candidates.empty())
        return m;

    // The band checks.
    for (auto& candidate : candidates)
    {
        if (stopped(stop))
            return invalid;
        BandValues bands {};
        bandSummation(bands, yA, yB, candidate.lag, candidate.polarity, s, end, sampleRate);
        // The worst band counts, so a lag that cancels in one band loses to one that sums evenly.
        candidate.score = *std::min_element(bands.begin(), bands.end());
    }
    double strongest = 0.0;
    for (const auto& candidate : candidates)
        strongest = std::max(strongest, candidate.strength);
    // The front one is the strongest, as the lags were sorted. If its strength is 0.8, another
    // needs at least 0.32 and a strictly better score to replace it.
    const Candidate* chosen = &candidates.front();
    for (const auto& candidate : candidates)
        if (candidate.strength >= 0.4 * strongest && candidate.score > chosen->score)
            chosen = &candidate;
    m.lag = chosen->lag;
    m.polarity = chosen->polarity;
    m.score = chosen->score;
    // At least one of the two delays is zero: lag 20 delays the first chain by 20, lag -20 the
    // second by 20.
    m.delayA = std::max(m.lag, 0);
    m.delayB = std::max(-m.lag, 0);

    // Level and correlations on the K-weighted outputs.
    if (stopped(stop))
        return invalid;
    std::vector<float> kA, kB;
    kWeightedCopy(kA, yA, sampleRate);
    kWeightedCopy(kB, yB, sampleRate);
    yA = {};
    yB = {};
    const double kEnergyA = windowEnergy(kA, s);
    const double kEnergyB = windowEnergy(kB, s);
    if (kEnergyA <= kSilentEnergy || kEnergyB <= kSilentEnergy)
        return m;
    // An amplitude ratio from energies, hence the root: four times the energy gives 2. The limits
    // are about 12 dB either way.
    m.levelRatio = std::clamp(static_cast<float>(std::sqrt(kEnergyA / kEnergyB)), 0.25f, 4.0f);

    const double kNorm = std::sqrt(kEnergyA * kEnergyB);
    const LagDotContext weighted { s, end, kB, kA };
    for (int i = 0; i < ChainMeasurement::kCorrelationPoints; ++i)
    {
        if (stopped(stop))
            return invalid;
        // Points lie 0.5 ms apart, 24 samples at 48 kHz, so with a chosen lag of 20 the second
        // point is read at lag -4.
        const int d = static_cast<int>(std::lround(i * 0.5 * 0.001 * sampleRate));
        const double c = m.polarity * lagDot(weighted, m.lag - d) / kNorm;
        m.correlation[static_cast<std::size_t>(i)] = static_cast<float>(std::clamp(c, -1.0, 1.0));
    }
    m.valid = true;
    return m;
}
} // namespace galdris
