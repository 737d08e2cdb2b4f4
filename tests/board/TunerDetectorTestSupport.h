#pragma once

#include "board/TunerDetector.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// Reaches the detector's internal stages, which the tests check one by one.
struct TunerDetectorTestAccess
{
    static PeriodEstimate coarsePeriod(TunerDetector& d, double minClarity) { return d.coarsePeriod(minClarity); }
    static PeriodEstimate findA(TunerDetector& d)
    {
        return d.analyserA.findPeriod(d.ringA, std::max(2, static_cast<int>(d.decimatedRate / 4500.0)));
    }
    static PeriodEstimate findB(TunerDetector& d)
    {
        return d.analyserB.findPeriod(d.ringB, std::max(2, static_cast<int>(d.sampleRate / 4500.0)));
    }
    static PeriodEstimate refine(TunerDetector& d, bool fullRate, double periodInSamples)
    {
        return d.refinePeriod(fullRate ? d.ringB : d.ringA, fullRate ? d.sampleRate : d.decimatedRate, periodInSamples);
    }
    static void publish(TunerDetector& d, const TunerReading& reading) { d.publish(reading); }

    // The note that the latest analysis found and refined while locked, NaN when it found
    // none. When pushHop returns, the rings are exactly as that analysis saw them.
    static double noteFoundWhileLocked(TunerDetector& d)
    {
        const auto r = d.coarsePeriod(d.config.holdClarity);
        if (! r.found)
            return std::nan("");
        const bool fullRate = r.period * d.decimatedRate < 24.0 && d.decimation >= 2;
        const double rate = fullRate ? d.sampleRate : d.decimatedRate;
        const auto q = d.refinePeriod(fullRate ? d.ringB : d.ringA, rate, r.period * rate);
        if (! q.found || q.clarity < d.config.refineMinClarity)
            return std::nan("");
        return 69.0 + 12.0 * std::log2(rate / q.period / 440.0);
    }
};

namespace tuner_test
{
inline double noteToHz(double midiNote)
{
    return 440.0 * std::exp2((midiNote - 69.0) / 12.0);
}

inline double hzToNote(double hz)
{
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// A phase-continuous sine whose frequency and level may change between samples.
class Tone
{
public:
    explicit Tone(double sampleRate, double startPhase = 0.3) : rate(sampleRate), phase(startPhase) {}

    float next(double hz, double amplitude)
    {
        const float out = static_cast<float>(amplitude * std::sin(phase));
        phase += 2.0 * std::numbers::pi * hz / rate;
        if (phase > 2.0 * std::numbers::pi)
            phase -= 2.0 * std::numbers::pi;
        return out;
    }

private:
    double rate;
    double phase;
};

// A plucked string: partials at exact multiples of the fundamental, each decaying
// exponentially, the higher ones faster.
class Pluck
{
public:
    Pluck(double sampleRate, double fundamentalHz, double level = 0.5)
        : rate(sampleRate), hz(fundamentalHz), amplitude(level)
    {
    }

    float next()
    {
        const double t = static_cast<double>(sampleIndex++) / rate;
        double sum = 0.0;
        for (int k = 1; k <= partials; ++k)
        {
            if (k * hz >= 0.45 * rate)
                break;
            const double decay = 1.5 + 0.9 * k;
            sum += amplitude / k * std::exp(-decay * t) * std::sin(2.0 * std::numbers::pi * k * hz * t + 0.7 * k);
        }
        return static_cast<float>(sum);
    }

private:
    static constexpr int partials = 8;
    double rate;
    double hz;
    double amplitude;
    long sampleIndex = 0;
};

// Samples between two analyses at the detector's current rate.
inline int hopSamples(const TunerDetector& d)
{
    return TunerDetector::analysisHop * d.layout().decimation;
}

// Pushes exactly one analysis worth of samples from gen() and returns the reading it published.
template <typename Generator>
TunerReading pushHop(TunerDetector& d, Generator&& gen)
{
    std::vector<float> block(static_cast<std::size_t>(hopSamples(d)));
    for (auto& x : block)
        x = gen();
    d.push(block.data(), static_cast<int>(block.size()));
    return d.read();
}

// Pushes `hops` analyses of gen() and returns the last reading.
template <typename Generator>
TunerReading pushHops(TunerDetector& d, int hops, Generator&& gen)
{
    TunerReading last = d.read();
    for (int i = 0; i < hops; ++i)
        last = pushHop(d, gen);
    return last;
}
} // namespace tuner_test
