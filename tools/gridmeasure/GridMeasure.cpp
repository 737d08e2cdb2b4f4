#include "tools/gridmeasure/GridMeasure.h"

#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/LumiskaEngine.h"
#include "engines/pedals/NiskEngine.h"
#include "engines/pedals/QuenEngine.h"
#include "engines/pedals/SelmEngine.h"
#include "engines/pedals/TolvaEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace quorvane::grid
{
namespace
{
// Unity makeup: every engine measures through an all-zero stack (large enough for any).
const float kZeroStack[17 * 17 * 17] = {};

// The fixed Lumiska slice at RATE 0 (rows DEPTH, columns MIX): the committed table holds it
// exactly, and the stimulus below was fitted so that the measurement reproduces it.
const float kLumiskaSlice0[81] = {
    0.00f, 0.70f, 1.41f, 2.13f, 2.80f, 3.40f, 3.88f, 4.18f, 4.26f, //
    0.00f, 0.71f, 1.44f, 2.16f, 2.85f, 3.48f, 3.98f, 4.31f, 4.39f, //
    0.00f, 0.73f, 1.49f, 2.25f, 2.99f, 3.66f, 4.23f, 4.60f, 4.72f, //
    0.00f, 0.72f, 1.48f, 2.23f, 2.96f, 3.63f, 4.18f, 4.53f, 4.62f, //
    0.00f, 0.71f, 1.43f, 2.15f, 2.84f, 3.45f, 3.94f, 4.22f, 4.27f, //
    0.00f, 0.69f, 1.38f, 2.05f, 2.68f, 3.22f, 3.64f, 3.85f, 3.84f, //
    0.00f, 0.66f, 1.31f, 1.94f, 2.51f, 2.99f, 3.33f, 3.47f, 3.40f, //
    0.00f, 0.63f, 1.24f, 1.81f, 2.32f, 2.73f, 2.99f, 3.07f, 2.97f, //
    0.00f, 0.60f, 1.18f, 1.71f, 2.16f, 2.50f, 2.71f, 2.72f, 2.55f, //
};

// Settles the 25 ms smoothers and the feedback paths before the measurement starts.
constexpr double kWarmUpSeconds = 0.5;
// Shortest measurement for fast sweeps; slow ones take one whole period.
constexpr double kMinimumSeconds = 2.0;

double wholePeriods(double periodSeconds, double atLeastSeconds)
{
    return std::ceil(atLeastSeconds / periodSeconds - 1e-9) * periodSeconds;
}

double fixedWarmUp(Knobs)
{
    return kWarmUpSeconds;
}

// Echoes of the warm-up's start must have died to this amplitude before the measurement.
constexpr double kFeedbackSettled = 1e-4;

// Warm-up of an engine whose feedback loop has gain `loopGain` per `loopSeconds`.
double feedbackWarmUp(double loopGain, double loopSeconds)
{
    const double loops = loopGain > 0.0 ? std::ceil(std::log(kFeedbackSettled) / std::log(loopGain)) : 0.0;
    return kWarmUpSeconds + loopSeconds * (loops + 1.0);
}

// The periodic multitone, sample after sample.
class MultitoneSource
{
public:
    float next() noexcept { return stimulusSample(n++); }

private:
    long long n = 0;
};

// Broadband noise for the echo engines, where the periodic multitone would meet its own
// echoes in step and measure their comb rather than their loudness: uniform white noise from
// a fixed seed, high-passed at 80 Hz and low-passed twice at 3 kHz, a guitar's spectrum.
class NoiseSource
{
public:
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u; // the same sequence on every platform
        const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        highPass = highPassPole * highPass + white - previous;
        previous = white;
        lowPass1 += (highPass - lowPass1) * lowPassK;
        lowPass2 += (lowPass1 - lowPass2) * lowPassK;
        return static_cast<float>(lowPass2);
    }

private:
    std::uint32_t state = 12345u;
    double previous = 0.0, highPass = 0.0, lowPass1 = 0.0, lowPass2 = 0.0;
    const double highPassPole = std::exp(-2.0 * M_PI * 80.0 / kMeasureRate);
    const double lowPassK = 1.0 - std::exp(-2.0 * M_PI * 3000.0 / kMeasureRate);
};

template <class Engine, double (*warmUpSeconds)(Knobs) = fixedWarmUp, class Source = MultitoneSource>
double renderPowerRatio(Knobs knobs, double seconds)
{
    Engine engine;
    engine.setMakeupGrid(kZeroStack);
    engine.setControls(knobs.c1, knobs.c2, knobs.c3);
    constexpr int block = 512;
    engine.prepare(kMeasureRate, block);

    const auto warmUp = static_cast<long long>(std::llround(warmUpSeconds(knobs) * kMeasureRate));
    const auto total = warmUp + static_cast<long long>(std::llround(seconds * kMeasureRate));
    std::array<float, block> in{}, outL{}, outR{};
    Source source;
    double dryPower = 0.0, wetPower = 0.0;
    for (long long start = 0; start < total; start += block)
    {
        const int n = static_cast<int>(std::min<long long>(block, total - start));
        for (int i = 0; i < n; ++i)
            in[static_cast<size_t>(i)] = source.next();
        engine.process(in.data(), in.data(), outL.data(), outR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            if (start + i < warmUp)
                continue;
            const double x = in[static_cast<size_t>(i)];
            const double l = outL[static_cast<size_t>(i)], r = outR[static_cast<size_t>(i)];
            dryPower += 2.0 * x * x;
            wetPower += l * l + r * r;
        }
    }
    return wetPower / dryPower;
}

Knobs rateDepthAndThird(float c1, float u, float v)
{
    return {c1, v, u};
}

double lumiskaSeconds(float c1)
{
    return wholePeriods(1.0 / (0.1 * std::pow(50.0, c1)), kMinimumSeconds);
}

double tolvaSeconds(float c1)
{
    return wholePeriods(1.0 / (0.05 * std::pow(120.0, c1)), kMinimumSeconds);
}

double niskSeconds(float c1)
{
    // Whole periods of the 0.07 Hz drift, enough of them to span one sweep of voice A.
    const double driftPeriod = 1.0 / 0.07;
    const double voicePeriod = 1.0 / (0.05 * std::pow(80.0, c1));
    return wholePeriods(driftPeriod, std::max(voicePeriod, kMinimumSeconds));
}

// Quen: the loop gain is 0.95 x FEEDBACK per delay (below the 3200 Hz low-pass).
double quenWarmUp(Knobs knobs)
{
    return feedbackWarmUp(0.95 * knobs.c2, (knobs.c1 * 760.0 + 40.0) * 0.001);
}

// Long enough for the noise's loudness to settle to a few hundredths of a decibel.
constexpr double kNoiseSeconds = 8.0;

double quenSeconds(float)
{
    return wholePeriods(1.0 / 0.6, kNoiseSeconds);
}

// Selm: the combs feed back 0.7 + 0.278 x DECAY per pass of the longest one (right channel).
double selmWarmUp(Knobs knobs)
{
    const double longestComb = (SelmEngine::kCombLengths.back() + SelmEngine::kStereoSpread) / 44100.0;
    return feedbackWarmUp(0.7 + 0.278 * knobs.c1, longestComb);
}

double selmSeconds(float)
{
    return wholePeriods(1.0 / 0.5, kNoiseSeconds);
}

// Selm's column is the wet amount min(1, 2 x MIX): the lattice is measured at MIX = u / 2,
// where the dry part stays whole and the wet part has no boost.
Knobs selmKnobsAt(float c1, float u, float v)
{
    return {c1, v, 0.5f * u};
}

float selmColumnOf(Knobs knobs)
{
    return SelmEngine::wetAmountOf(knobs.c3);
}

std::vector<GridEngine> makeGridEngines()
{
    std::vector<GridEngine> engines;
    engines.push_back({"Lumiska", "kLumiskaMakeupGrid", "slices by RATE, rows DEPTH, columns MIX", LumiskaEngine::kGridSlices,
                       LumiskaEngine::kGridSide, 0.0f, 4.72f, 2, {0.35f, 0.85f, 0.95f}, 2.94f,
                       true, true, kLumiskaSlice0, {}, kLumiskaMakeupGrid, rateDepthAndThird,
                       lumiskaSeconds, renderPowerRatio<LumiskaEngine>});
    engines.push_back({"Tolva", "kTolvaMakeupGrid", "slices by RATE, rows DEPTH, columns FEEDBACK", TolvaEngine::kGridSlices,
                       TolvaEngine::kGridSide, -1.72f, 3.67f, 2, {0.3f, 0.6f, 0.4f}, 3.47f, false,
                       true, nullptr, {{0, 0, 0, 2.28f}, {0, 0, 16, -1.00f}}, kTolvaMakeupGrid,
                       rateDepthAndThird, tolvaSeconds, renderPowerRatio<TolvaEngine>});
    engines.push_back({"Nisk", "kNiskMakeupGrid", "slices by RATE, rows DEPTH, columns MIX", NiskEngine::kGridSlices, NiskEngine::kGridSide,
                       0.0f, 6.23f, 2, {0.35f, 0.5f, 0.5f}, 4.23f, true, true, nullptr,
                       {{0, 0, 6, 6.21f}, {0, 0, 8, 4.71f}}, kNiskMakeupGrid, rateDepthAndThird,
                       niskSeconds, renderPowerRatio<NiskEngine>});
    engines.push_back({"Quen", "kQuenMakeupGrid", "slices by TIME, rows FEEDBACK, columns MIX", QuenEngine::kGridSlices,
                       QuenEngine::kGridSide, -7.45f, 3.40f, 2, {0.35f, 0.35f, 0.35f}, 2.12f, true,
                       false, nullptr, {{0, 0, 16, 0.04f}, {0, 16, 16, -6.60f}}, kQuenMakeupGrid,
                       rateDepthAndThird, quenSeconds, renderPowerRatio<QuenEngine, quenWarmUp, NoiseSource>,
                       nullptr, 0, false, false, true});
    // Selm is not a plain loudness measurement: the makeup stays exactly 1 up to DECAY
    // 0.3125 (slices 0 to 5) and at the default knobs.
    engines.push_back({"Selm", "kSelmMakeupGrid", "slices by DECAY, rows TONE, columns min(1, 2 x MIX)",
                       SelmEngine::kGridSlices, SelmEngine::kGridSide, -9.165f, 0.0f, 3,
                       {0.5f, 0.5f, 0.15f}, 0.0f, true, false, nullptr,
                       {{16, 0, 16, -5.78f}, {16, 16, 16, -9.165f}}, kSelmMakeupGrid, selmKnobsAt,
                       selmSeconds, renderPowerRatio<SelmEngine, selmWarmUp, NoiseSource>, selmColumnOf, 6, true, true});
    return engines;
}

// Partials of the test stimulus: 32 steps of a seventh of an octave from 80 Hz to 6 kHz, on
// whole hertz so that one second holds whole periods of all of them. Their levels (relative
// amplitudes) were fitted once, by least squares on the dB error, so that the measurement
// reproduces the fixed Lumiska slice and the pinned Tolva and Nisk corner values.
struct Partial
{
    int hz;
    double amplitude;
};
constexpr Partial kPartials[] = {
    {80, 0.0014}, {92, 0.1154}, {106, 0.7478}, {121, 0.2780}, {140, 0.4659},
    {161, 1.0000}, {185, 0.3552}, {212, 0.4391}, {244, 0.5514}, {280, 0.5313},
    {322, 0.3714}, {370, 0.0047}, {426, 0.3385}, {489, 0.3277}, {562, 0.0509},
    {646, 0.2966}, {743, 0.6880}, {854, 0.5914}, {981, 0.0062}, {1128, 0.6140},
    {1297, 0.5519}, {1490, 0.5917}, {1713, 0.3147}, {1969, 0.3928}, {2263, 0.0690},
    {2602, 0.5513}, {2990, 0.6965}, {3437, 0.3918}, {3951, 0.0466}, {4541, 0.0044},
    {5220, 0.0002}, {6000, 0.0001},
};

std::vector<float> makeStimulusPeriod()
{
    std::vector<double> sum(static_cast<size_t>(kStimulusPeriod), 0.0);
    const int count = static_cast<int>(std::size(kPartials));
    for (int k = 0; k < count; ++k)
    {
        // Schroeder phases keep the crest factor of the sum low.
        const double phase = M_PI * k * k / count;
        const Partial partial = kPartials[k];
        for (int i = 0; i < kStimulusPeriod; ++i)
            sum[static_cast<size_t>(i)] +=
                partial.amplitude * std::sin(2.0 * M_PI * partial.hz * i / kMeasureRate + phase);
    }
    double power = 0.0;
    for (double x : sum)
        power += x * x;
    // RMS 0.25, a firmly played guitar; the measured engines are linear, so the level only
    // keeps the numbers in a familiar range.
    const double scale = 0.25 / std::sqrt(power / kStimulusPeriod);
    std::vector<float> period(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        period[i] = static_cast<float>(sum[i] * scale);
    return period;
}

float roundTo(float value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return static_cast<float>(std::round(static_cast<double>(value) * scale) / scale);
}

// Adds to `row` the piecewise-linear blend of the corrections that bring its pinned columns
// to their values, so a pin never leaves a step beside it.
void applyRowPins(const GridEngine& engine, int slice, int row, float* values)
{
    std::vector<std::pair<int, float>> corrections;
    if (engine.dryFirstColumn)
        corrections.emplace_back(0, 0.0f);
    for (const Pin& pin : engine.pins)
        if (pin.slice == slice && pin.row == row)
            corrections.emplace_back(pin.column, pin.dB - values[pin.column]);
    if (corrections.empty())
        return;
    std::sort(corrections.begin(), corrections.end());
    for (int column = 0; column < engine.side; ++column)
    {
        float correction = corrections.front().second;
        if (column >= corrections.back().first)
            correction = corrections.back().second;
        for (size_t k = 0; k + 1 < corrections.size(); ++k)
        {
            const auto [c0, e0] = corrections[k];
            const auto [c1, e1] = corrections[k + 1];
            if (column >= c0 && column <= c1)
                correction = e0 + (e1 - e0) * static_cast<float>(column - c0) / static_cast<float>(c1 - c0);
        }
        values[column] += correction;
    }
    for (const Pin& pin : engine.pins)
        if (pin.slice == slice && pin.row == row)
            values[pin.column] = pin.dB;
}

// The slice the range bumps fade out toward: the first, or the last of the zero slices.
int rangeFadeSlice(const GridEngine& engine)
{
    return std::max(engine.zeroSlices - 1, 0);
}

bool rangeMayMove(const GridEngine& engine, int slice, int row, int column)
{
    return slice > rangeFadeSlice(engine) && isMeasured(engine, slice, row, column);
}

// 0 at `from`, 1 at `to` and beyond; level at both ends, so the fade leaves no kink.
double fadeIn(double x, double from, double to)
{
    if (to <= from)
        return 1.0;
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// One range bump of height 1 at its centre: a Gaussian over the lattice, faded in from the
// first slice, the dry column and a rate-free first row, which it must leave as they are.
double rangeBump(const GridEngine& engine, const LatticePoint& centre, int slice, int row, int column)
{
    const double ds = slice - centre.slice, dr = row - centre.row, dc = column - centre.column;
    double weight = std::exp(-0.5 * (ds * ds + dr * dr + dc * dc) / (kRangeBumpSteps * kRangeBumpSteps));
    weight *= fadeIn(slice, rangeFadeSlice(engine), centre.slice);
    if (engine.dryFirstColumn)
        weight *= fadeIn(column, 0, centre.column);
    if (engine.rateFreeFirstRow)
        weight *= fadeIn(row, 0, centre.row);
    return weight;
}

double bumpAt(const GridEngine& engine, const LatticePoint& centre, const LatticePoint& p)
{
    return rangeBump(engine, centre, p.slice, p.row, p.column);
}
} // namespace

float GridEngine::c1OfSlice(int slice) const noexcept
{
    return static_cast<float>(slice) / static_cast<float>(slices - 1);
}

float GridEngine::columnOfKnobs(Knobs knobs) const noexcept
{
    return columnOf != nullptr ? columnOf(knobs) : knobs.c3;
}

float GridEngine::knobOfStep(int step) const noexcept
{
    return static_cast<float>(step) / static_cast<float>(side - 1);
}

const std::vector<GridEngine>& gridEngines()
{
    static const std::vector<GridEngine> engines = makeGridEngines();
    return engines;
}

const GridEngine* findGridEngine(const char* name)
{
    for (const GridEngine& engine : gridEngines())
        if (std::strcmp(engine.name, name) == 0)
            return &engine;
    return nullptr;
}

float stimulusSample(long long n) noexcept
{
    static const std::vector<float> period = makeStimulusPeriod();
    return period[static_cast<size_t>(n % kStimulusPeriod)];
}

double measurePointDb(const GridEngine& engine, int slice, int row, int column)
{
    const float c1 = engine.c1OfSlice(slice);
    const Knobs knobs = engine.knobsAt(c1, engine.knobOfStep(column), engine.knobOfStep(row));
    return -10.0 * std::log10(engine.renderPowerRatio(knobs, engine.measureSeconds(c1)));
}

std::array<double, 2> spreadPinErrors(const GridEngine& engine)
{
    std::array<double, 2> errors{};
    for (size_t k = 0; k < 2 && k < engine.pins.size(); ++k)
    {
        const Pin& pin = engine.pins[k];
        errors[k] = pin.dB - measurePointDb(engine, pin.slice, pin.row, pin.column);
    }
    return errors;
}

double spreadPinCorrection(const GridEngine& engine, const std::array<double, 2>& errors, int slice,
                           int row, int column)
{
    const Pin& first = engine.pins[0];
    const Pin& second = engine.pins[1];
    const int fromSlice = engine.zeroSlices - 1;
    const double sliceWeight =
        std::clamp(static_cast<double>(slice - fromSlice) / (first.slice - fromSlice), 0.0, 1.0);
    const double columnWeight = std::min(1.0, static_cast<double>(column) / first.column);
    const double t = std::clamp(static_cast<double>(row - first.row) / (second.row - first.row), 0.0, 1.0);
    return (errors[0] + (errors[1] - errors[0]) * t) * sliceWeight * columnWeight;
}

std::array<LatticePoint, 2> rangeExtremes(const GridEngine& engine, const std::vector<double>& measured)
{
    std::array<LatticePoint, 2> extremes{};
    bool found = false;
    auto valueAt = [&](const LatticePoint& p) {
        return measured[static_cast<size_t>((p.slice * engine.side + p.row) * engine.side + p.column)];
    };
    for (int slice = 0; slice < engine.slices; ++slice)
        for (int row = 0; row < engine.side; ++row)
            for (int column = 0; column < engine.side; ++column)
            {
                if (!rangeMayMove(engine, slice, row, column))
                    continue;
                const LatticePoint p{slice, row, column};
                if (!found || valueAt(p) < valueAt(extremes[0]))
                    extremes[0] = p;
                if (!found || valueAt(p) > valueAt(extremes[1]))
                    extremes[1] = p;
                found = true;
            }
    return extremes;
}

RangeFit fitRange(const GridEngine& engine, const std::array<LatticePoint, 2>& centres,
                  const std::array<double, 2>& measuredDb)
{
    // Each centre gets its own bump in full and the other's tail: two equations, two heights.
    const double lowError = static_cast<double>(engine.minDb) - measuredDb[0];
    const double highError = static_cast<double>(engine.maxDb) - measuredDb[1];
    const double highAtLow = bumpAt(engine, centres[1], centres[0]);
    const double lowAtHigh = bumpAt(engine, centres[0], centres[1]);
    const double determinant = 1.0 - highAtLow * lowAtHigh;
    return {centres,
            {(lowError - highAtLow * highError) / determinant, (highError - lowAtHigh * lowError) / determinant}};
}

RangeFit committedRangeFit(const GridEngine& engine)
{
    std::vector<double> committed(engine.committed, engine.committed + engine.values());
    const auto centres = rangeExtremes(engine, committed);
    return fitRange(engine, centres,
                    {measurePointDb(engine, centres[0].slice, centres[0].row, centres[0].column),
                     measurePointDb(engine, centres[1].slice, centres[1].row, centres[1].column)});
}

double rangeCorrection(const GridEngine& engine, const RangeFit& fit, int slice, int row, int column)
{
    if (!rangeMayMove(engine, slice, row, column))
        return 0.0;
    return fit.heights[0] * rangeBump(engine, fit.centres[0], slice, row, column)
           + fit.heights[1] * rangeBump(engine, fit.centres[1], slice, row, column);
}

bool isMeasured(const GridEngine& engine, int slice, int row, int column) noexcept
{
    if (slice < engine.zeroSlices)
        return false;
    if (slice == 0 && engine.verbatimSlice0 != nullptr)
        return false;
    if (column == 0 && engine.dryFirstColumn)
        return false;
    return !(row == 0 && slice > 0 && engine.rateFreeFirstRow);
}

std::vector<double> measuredSlice(const GridEngine& engine, int slice, int threads)
{
    const int side = engine.side;
    std::vector<double> values(static_cast<size_t>(engine.sliceValues()), 0.0);
    std::vector<int> todo;
    for (int index = 0; index < engine.sliceValues(); ++index)
        if (isMeasured(engine, slice, index / side, index % side))
            todo.push_back(index);

    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t k = next++; k < todo.size(); k = next++)
        {
            const int index = todo[k];
            values[static_cast<size_t>(index)] = measurePointDb(engine, slice, index / side, index % side);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(threads, 1); ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
    return values;
}

std::vector<float> finishedSlice(const GridEngine& engine, int slice, const std::vector<double>& measured,
                                 const std::vector<float>& firstRow, const RangeFit* range)
{
    const int side = engine.side;
    std::vector<float> values(static_cast<size_t>(engine.sliceValues()), 0.0f);
    if (slice < engine.zeroSlices)
        return values;
    const bool fitsRange = engine.fitRangeEnds && range != nullptr;
    for (int index = 0; index < engine.sliceValues(); ++index)
    {
        double value = measured[static_cast<size_t>(index)];
        if (fitsRange)
            value += rangeCorrection(engine, *range, slice, index / side, index % side);
        values[static_cast<size_t>(index)] = static_cast<float>(value);
    }

    if (slice == 0 && engine.verbatimSlice0 != nullptr)
    {
        std::copy(engine.verbatimSlice0, engine.verbatimSlice0 + engine.sliceValues(), values.begin());
        return values;
    }
    if (engine.spreadPins && engine.pins.size() == 2)
    {
        const auto errors = spreadPinErrors(engine);
        for (int index = 0; index < engine.sliceValues(); ++index)
            values[static_cast<size_t>(index)] += static_cast<float>(
                spreadPinCorrection(engine, errors, slice, index / side, index % side));
        for (const Pin& pin : engine.pins)
            if (pin.slice == slice)
                values[static_cast<size_t>(pin.row * side + pin.column)] = pin.dB;
    }
    else
        for (int row = 0; row < side; ++row)
            applyRowPins(engine, slice, row, values.data() + row * side);
    if (slice > 0 && engine.rateFreeFirstRow)
        std::copy(firstRow.begin(), firstRow.begin() + side, values.begin());
    for (float& value : values)
        value = roundTo(std::clamp(value, engine.minDb, engine.maxDb), engine.decimals);
    return values;
}

std::vector<float> finishedSlice(const GridEngine& engine, int slice, const std::vector<float>& firstRow,
                                 int threads, const RangeFit* range)
{
    return finishedSlice(engine, slice, measuredSlice(engine, slice, threads), firstRow, range);
}

float lookupStackDb(const GridEngine& engine, const float* stack, float c1, float u, float v)
{
    return engine.side == 9 ? lookupSliceStack9(stack, engine.slices, c1, u, v)
                            : lookupSliceStack17(stack, engine.slices, c1, u, v);
}
} // namespace quorvane::grid
