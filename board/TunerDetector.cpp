/*
 * Turns a stream of samples into tuner readings. push removes DC, writes the full-rate signal to
 * ringB and a low-passed, decimated copy to ringA, and calls analyse once per analysisHop
 * decimated samples. analyse takes a rough period from coarsePeriod, sharpens it with
 * refinePeriod, updates the lock, the smoothing and the in-tune state, and hands the reading to
 * publish. Its timers advance by hops of signal, not by the clock. tryRead and read fetch the last
 * reading without a lock.
 */
#include "board/TunerDetector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

// Nearest integer, halves away from zero.
double nint(double x) noexcept
{
    return std::round(x);
}

// Zeroes a decaying filter state long before it becomes subnormal, where arithmetic can be much
// slower.
double flushTiny(double x) noexcept
{
    return std::abs(x) < 1e-30 ? 0.0 : x;
}

// Butterworth eighth order as four biquads, in this order.
constexpr std::array<double, 4> butterworthQ { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };

// A maximum between whole lags: where it lies and the interpolated height there.
struct Peak
{
    double position;
    double value;
};
} // namespace

TunerDetector::TunerDetector()
{
    prepare(48000.0);
}

void TunerDetector::prepare(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    // Rounding down keeps the decimated rate at 10500 Hz or more for input rates that reach it:
    // 48000 gives a factor of 4 and 12000 Hz, 96000 gives 9 and about 10667 Hz.
    decimation = std::max(1, static_cast<int>(std::floor(sampleRate / 10500.0)));
    decimatedRate = sampleRate / decimation;

    // The anti-alias low-pass runs at the full rate, ahead of the decimation.
    const double w = 2.0 * pi * (0.42 * decimatedRate) / sampleRate;
    const double cosW = std::cos(w);
    for (std::size_t i = 0; i < lowPass.size(); ++i)
    {
        // The four sections share one corner, 5040 Hz at a 12000 Hz decimated rate, and differ
        // only in Q. Dividing by a0 here spares push the division.
        const double alpha = std::sin(w) / (2.0 * butterworthQ[i]);
        const double a0 = 1.0 + alpha;
        auto& section = lowPass[i];
        section.b0 = (1.0 - cosW) / 2.0 / a0;
        section.b1 = (1.0 - cosW) / a0;
        section.b2 = section.b0;
        section.a1 = -2.0 * cosW / a0;
        section.a2 = (1.0 - alpha) / a0;
    }

    // Pole of the DC blocker in push, with its corner near 5 Hz; about 0.99935 at 48 kHz.
    dcPole = std::exp(-2.0 * pi * 5.0 / sampleRate);

    ringA.prepare(16384);
    // Lags reach down to 14 Hz: at 12000 Hz that is 858 samples, well inside the window.
    analyserA.prepare(2048, static_cast<int>(std::ceil(decimatedRate / 14.0)));

    // At 48 kHz 1008 samples are wanted, so the window is 1024 and the lags stop at 267, which is
    // 180 Hz. coarsePeriod relies on that limit.
    const int shortWanted = static_cast<int>(std::trunc(0.021 * sampleRate));
    int shortWindow = 256;
    while (shortWindow < shortWanted)
        shortWindow *= 2;
    analyserB.prepare(shortWindow, std::min(shortWindow / 2, static_cast<int>(std::ceil(sampleRate / 180.0))));

    const int ringWanted = static_cast<int>(std::trunc(0.12 * sampleRate));
    int ringBSize = 1024;
    while (ringBSize < ringWanted)
        ringBSize *= 2;
    ringB.prepare(ringBSize);

    // refinePeriod copies up to a whole ring into this, so it must hold the larger of the two.
    scratch.assign(static_cast<std::size_t>(std::max(16384, ringBSize)), 0.0f);

    setSettings(config);
    reset();
}

void TunerDetector::setSettings(const Settings& newSettings)
{
    config = newSettings;
    const PeriodAnalyser::PeakRules rules { config.peakThreshold, config.octaveMargin, config.octaveMinClarity };
    analyserA.setPeakRules(rules);
    analyserB.setPeakRules(rules);
}

void TunerDetector::setInTuneCents(float cents)
{
    config.inTuneCents = cents;
}

void TunerDetector::setReferenceA4(float hz)
{
    config.referenceA4 = hz;
}

TunerDetector::Layout TunerDetector::layout() const noexcept
{
    const double hop = analysisHop * 1000.0 / decimatedRate;
    return { decimation,
             decimatedRate,
             hop,
             0.42 * decimatedRate,
             ringA.size(),
             ringB.size(),
             static_cast<int>(scratch.size()),
             analyserA.n(),
             analyserA.maxLag(),
             analyserA.fftSize(),
             analyserB.n(),
             analyserB.maxLag(),
             analyserB.fftSize(),
             static_cast<int>(std::ceil(config.octaveConfirmMs / hop)) };
}

// The notes are stored before the count and the flag. analyse loads those two with acquire, so
// once it sees the flag set it also sees the notes stored ahead of it. A count of 0 makes the
// nearest semitone the target.
void TunerDetector::setStringNotes(const int* notes, int count) noexcept
{
    count = std::clamp(count, 0, maxStrings);
    for (int i = 0; i < count; ++i)
        stringNotes[static_cast<std::size_t>(i)].store(notes[i], std::memory_order_relaxed);
    stringCount.exchange(count);
    stringsLoaded.exchange(true);
}

bool TunerDetector::frequencyInRange(double hz) noexcept
{
    return hz >= 13.72 && hz <= 4590.0; // false for NaN
}

// Clears the signal history and the tracking state but keeps the settings and the string notes.
// The in-tune count returns to 0 too, so a reader can see it fall.
void TunerDetector::reset() noexcept
{
    for (auto& section : lowPass)
        section.s1 = section.s2 = 0.0;
    dcPreviousInput = dcPreviousOutput = 0.0;
    decimationPhase = 0;
    samplesSinceAnalysis = 0;
    ringA.clear();
    ringB.clear();

    locked = hasNote = false;
    smoothedNote = 0.0;
    history = {};
    historyCount = 0;
    jumpCount = 0;
    jumpCandidate = 0.0;
    holdElapsedMs = forgetElapsedMs = inTuneElapsedMs = outOfTuneElapsedMs = 0.0;
    noPitchMs = 1e9;
    inTune = false;
    // Matches no real note, so the first fresh pitch counts as a new target.
    lastTarget = -999;
    analysisCount = 0;
    inTuneCount = 0;
    publish(TunerReading {});
}

void TunerDetector::push(const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // A NaN let into the recursive filters would stay in their state, so bad samples count as
        // silence.
        const double x = std::isfinite(samples[i]) ? samples[i] : 0.0;
        double y = x - dcPreviousInput + dcPole * dcPreviousOutput;
        if (! std::isfinite(y))
            y = 0.0;
        y = flushTiny(y);
        dcPreviousInput = x;
        dcPreviousOutput = y;
        ringB.write(static_cast<float>(y));

        double v = y;
        for (auto& s : lowPass)
        {
            const double out = s.b0 * v + s.s1;
            s.s1 = flushTiny(s.b1 * v - s.a1 * out + s.s2);
            s.s2 = flushTiny(s.b2 * v - s.a2 * out);
            v = out;
        }
        // If the filter has overflowed, its states are cleared together; otherwise the feedback
        // would keep the bad value alive.
        if (! std::isfinite(v))
        {
            for (auto& s : lowPass)
                s.s1 = s.s2 = 0.0;
            v = 0.0;
        }

        // Both counters carry over between calls, so the analysis points do not depend on how the
        // input is split into blocks.
        if (++decimationPhase >= decimation)
        {
            decimationPhase = 0;
            ringA.write(static_cast<float>(v));
            if (++samplesSinceAnalysis >= analysisHop)
            {
                samplesSinceAnalysis = 0;
                analyse();
            }
        }
    }
}

// Periods are returned in seconds, because the two analysers work at different sample rates.
PeriodEstimate TunerDetector::coarsePeriod(double minClarity) noexcept
{
    PeriodEstimate result;
    const auto a = analyserA.findPeriod(ringA, std::max(2, static_cast<int>(std::floor(decimatedRate / 4500.0))));
    const double fa = a.found ? decimatedRate / a.period : 0.0;
    const bool acceptedA = a.found && a.clarity >= minClarity;
    if (acceptedA)
    {
        result = { true, a.period / decimatedRate, a.clarity };
        // The short window has no lags for pitches this low, so A's answer stands alone.
        if (fa <= 180.0)
            return result;
    }

    // Above 180 Hz the short full-rate window may know better, when it agrees with A
    // up to a whole multiple.
    const auto b = analyserB.findPeriod(ringB, std::max(2, static_cast<int>(std::floor(sampleRate / 4500.0))));
    if (b.found && b.clarity >= minClarity)
    {
        const double fb = sampleRate / b.period;
        bool agrees = ! acceptedA;
        if (acceptedA)
        {
            // B may match A or lie near a whole multiple above it, within 3 percent. With A at 220
            // Hz and B at 445 Hz the ratio is 2.023, inside 2 +- 0.06, so they agree.
            const double ratio = fb / fa;
            const double n = nint(ratio);
            agrees = n >= 1.0 && std::abs(ratio - n) < 0.03 * n;
        }
        // At a 12000 Hz decimated rate B is used only above 1000 Hz, where A has fewer than 12
        // samples per period.
        if (fb > decimatedRate / 12.0 && agrees)
            return { true, b.period / sampleRate, b.clarity };
    }

    if (acceptedA)
        return result;
    // Even without a pitch, A's clarity is passed on for the reading.
    return { false, 0.0, a.found ? a.clarity : 0.0 };
}

// Sharpens a rough period, given in samples of this ring. It isolates the fundamental with a
// narrow filter, then climbs to the similarity peak at one period and at growing multiples of it.
PeriodEstimate TunerDetector::refinePeriod(const SampleRing& ring, double rate, double period) noexcept
{
    PeriodEstimate result;
    if (! (period > 0.0) || ! std::isfinite(period))
        return result;

    const double f0 = rate / period;
    // The 20 ms here is the single-precision value, which decides the rounding at halves.
    const int periods = std::max(1, static_cast<int>(nint(static_cast<double>(0.02f) * rate / period)));
    const int w = static_cast<int>(std::ceil(std::max(0.02 * rate, 2.0 * period)));
    const int span = static_cast<int>(std::ceil(periods * period));
    const int settle = static_cast<int>(std::ceil(2.0 / (pi * f0) * 12.0 * rate)); // twelve time constants
    // For 110 Hz at 12000 Hz: 834 samples to settle, a span of 219 for two periods, 4 spare for
    // the climb and 240 to compare, 1297 in all. The filter's start-up falls in the oldest part,
    // away from the comparison.
    const int total = std::min(settle + span + 4 + w, ring.size());
    if (total < w + span + 12)
        return result;

    float* x = scratch.data();
    ring.copyLatest(x, total);

    // Two passes of a band-pass at f0, Q = 2.
    const double w0 = 2.0 * pi * f0 / rate;
    // The filter shifts phase but keeps the period of a steady tone, so both passes can run
    // forwards. Its middle input coefficient is zero, hence no input term in s1 below.
    const double alpha = std::sin(w0) / 4.0;
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass)
    {
        double s1 = 0.0, s2 = 0.0;
        for (int j = 0; j < total; ++j)
        {
            const double in = x[j];
            const double out = b0 * in + s1;
            s1 = flushTiny(-a1 * out + s2);
            s2 = flushTiny(b2 * in - a2 * out);
            x[j] = static_cast<float>(out);
        }
    }

    // The newest w samples against the w samples tau earlier.
    const auto nsdfAt = [x, total, w](int tau) noexcept -> double
    {
        // A lag that reaches back before the copied samples scores 0, which keeps the climb from
        // settling there.
        const int start = total - w - tau;
        if (tau < 0 || start < 0)
            return 0.0;
        double cross = 0.0, power = 0.0;
        for (int j = start; j < total - tau; ++j)
        {
            const double a = x[j];
            const double b = x[j + tau];
            cross += a * b;
            power += a * a + b * b;
        }
        return power > 1e-30 ? 2.0 * cross / power : 0.0;
    };

    // Steps one lag at a time towards the higher neighbour, at most eight times. At a summit it
    // interpolates between lags; if the steps run out it returns the whole lag it has reached.
    const auto climbToPeak = [&nsdfAt](double start) noexcept -> Peak
    {
        int tau = std::max(2, static_cast<int>(nint(start)));
        double v = nsdfAt(tau);
        for (int move = 0; move < 8; ++move)
        {
            const double l = nsdfAt(tau - 1);
            const double r = nsdfAt(tau + 1);
            if (l > v && l >= r)
            {
                --tau;
                v = l;
            }
            else if (r > v)
            {
                ++tau;
                v = r;
            }
            else
            {
                const double offset = parabolicOffset(l, v, r);
                return { tau + offset, v - (l - r) * 0.25 * offset };
            }
        }
        return { static_cast<double>(tau), v };
    };

    Peak peak = climbToPeak(period);
    double lag = peak.position;
    if (periods >= 2)
    {
        // Longer lags divide the interpolation error by the number of periods.
        int k = 1;
        do
        {
            // Each refined lag predicts the next multiple closely enough for the short climb. At
            // 440 Hz and 12000 Hz nine periods fit, so k goes 4, then 9; an error of 0.1 sample at
            // lag 9 x period is only about 0.011 per period.
            k = std::min(4 * k, periods);
            peak = climbToPeak(k * lag);
            lag = peak.position / k;
        } while (k != periods);
    }

    result.found = lag > 1.0;
    result.period = lag;
    result.clarity = peak.value;
    return result;
}

void TunerDetector::analyse() noexcept
{
    ++analysisCount;
    const double hop = analysisHop * 1000.0 / decimatedRate;
    // Shift of the note scale for another reference: 442 Hz gives about 0.079 semitones.
    const double offset = 12.0 * std::log2(config.referenceA4 / 440.0);
    // The added 1e-30 keeps the logarithm finite; pure silence reads -600 dB.
    const double levelDb = 20.0 * std::log10(ringA.rms(static_cast<int>(0.02 * decimatedRate)) + 1e-30);
    const double gateDb = config.gateDb;

    // Getting a lock and keeping it have separate clarity thresholds.
    const PeriodEstimate r = coarsePeriod(locked ? config.holdClarity : config.acquireClarity);

    enum class Outcome { fresh, held, none };
    Outcome outcome = Outcome::none;
    bool aboveGate = false;

    if (r.found)
    {
        const double p = r.period * decimatedRate;
        // Below 24 decimated samples per period, above 500 Hz at 12000 Hz, the full-rate ring
        // gives finer lag steps.
        const bool fullRate = p < 24.0 && decimation >= 2;
        const SampleRing& ring = fullRate ? ringB : ringA;
        const double rate = fullRate ? sampleRate : decimatedRate;
        const PeriodEstimate q = refinePeriod(ring, rate, r.period * rate);
        aboveGate = levelDb >= gateDb;

        bool accepted = q.found && q.clarity >= config.refineMinClarity;
        if (accepted)
        {
            // Measures three periods, held between 20 and 200 ms, because 20 ms can be less than
            // one period of a low note: 41.2 Hz needs about 73 ms. The last 20 ms may lie up to 6
            // dB under the gate.
            const int m = static_cast<int>(std::max(std::min(3.0 * p, 0.2 * decimatedRate), 0.02 * decimatedRate));
            accepted = 20.0 * std::log10(ringA.rms(m) + 1e-30) >= gateDb && levelDb >= gateDb - 6.0;
        }
        const double f = accepted ? rate / q.period : 0.0;
        accepted = accepted && frequencyInRange(f);

        if (accepted)
        {
            const double note = 12.0 * std::log2(f / 440.0) + 69.0;
            const int confirmCount = static_cast<int>(std::ceil(config.octaveConfirmMs / hop));
            outcome = Outcome::fresh;
            if (hasNote && locked && confirmCount >= 1)
            {
                // An octave jump has to persist before it is believed.
                const double d = note - smoothedNote;
                const double k = nint(d / 12.0);
                // Within a semitone of a whole number of octaves counts as a jump: 12.3 semitones
                // does, 7 does not.
                if (k != 0.0 && std::abs(d - 12.0 * k) < 1.0)
                {
                    if (jumpCount < 1 || std::abs(note - jumpCandidate) >= 1.0)
                    {
                        jumpCandidate = note;
                        jumpCount = 1;
                    }
                    else
                    {
                        ++jumpCount;
                    }
                    // With a confirmCount of 3 the first three agreeing analyses are held back and
                    // the fourth is believed. A candidate a semitone or more away starts the count
                    // again.
                    if (jumpCount <= confirmCount)
                    {
                        holdElapsedMs += hop;
                        if (holdElapsedMs > config.holdMs)
                            locked = false;
                        outcome = Outcome::held;
                    }
                }
            }

            if (outcome == Outcome::fresh)
            {
                jumpCount = 0;
                // A first note, a regained lock or a large move jumps straight to the new note
                // instead of gliding there from the old one.
                if (! hasNote || ! locked || std::abs(note - smoothedNote) * 100.0 > config.restartCents)
                {
                    smoothedNote = note;
                    history = { note, note, note };
                    historyCount = 1;
                }
                else
                {
                    history = { history[1], history[2], note };
                    historyCount = std::min(historyCount + 1, 3);
                    double target = note;
                    // Median of the last three notes, so a single stray value is ignored: 40.0,
                    // 40.9, 40.1 gives 40.1.
                    if (historyCount == 3)
                        target = std::max(std::min(history[0], history[1]),
                                          std::min(std::max(history[0], history[1]), history[2]));
                    // Moves part of the way each hop, with smoothingMs as the time constant; the
                    // floor of 1 ms avoids a division by zero.
                    smoothedNote += (target - smoothedNote) * (1.0 - std::exp(-hop / std::max<double>(config.smoothingMs, 1.0)));
                }
                locked = hasNote = true;
                noPitchMs = holdElapsedMs = 0.0;
            }
        }
    }

    if (outcome == Outcome::none)
    {
        if (aboveGate && locked)
        {
            // Above the gate an unconfirmed analysis only holds the lock, for a while.
            noPitchMs = 0.0;
            holdElapsedMs += hop;
            if (holdElapsedMs > config.holdMs)
                locked = false;
        }
        else
        {
            // Falling under the gate drops the lock at once; an unclear signal above it gets 50
            // ms.
            noPitchMs += hop;
            if (levelDb < gateDb || noPitchMs > 50.0)
                locked = false;
        }
    }

    TunerReading reading;
    reading.hasPitch = locked && hasNote;
    double centsFromTarget = 0.0;
    if (reading.hasPitch)
    {
        const double rel = smoothedNote - offset;
        const double nearest = nint(rel);
        // Taken from the unshifted note, so it is the true frequency whatever the reference.
        reading.frequency = static_cast<float>(440.0 * std::exp2((smoothedNote - 69.0) / 12.0));
        reading.note = static_cast<float>(rel);
        reading.nearestNote = static_cast<std::int32_t>(nearest);
        reading.centsFromNearest = static_cast<float>((rel - nearest) * 100.0);

        const int strings = stringsLoaded.load(std::memory_order_acquire)
                                ? std::clamp(stringCount.load(std::memory_order_acquire), 0, maxStrings)
                                : 0;
        reading.targetNote = reading.nearestNote;
        reading.stringNumber = 0;
        double bestDistance = 0.0;
        // The nearest string wins, and on a tie the earlier one. Numbers start at 1; 0 means no
        // strings are set.
        for (int i = 0; i < strings; ++i)
        {
            const int stringNote = stringNotes[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
            const double distance = std::abs(rel - stringNote);
            if (i == 0 || distance < bestDistance)
            {
                bestDistance = distance;
                reading.targetNote = stringNote;
                reading.stringNumber = i + 1;
            }
        }
        centsFromTarget = (rel - reading.targetNote) * 100.0;
        reading.centsFromTarget = static_cast<float>(centsFromTarget);
    }

    if (! reading.hasPitch)
    {
        // A short gap in the pitch leaves the in-tune state as it was; only forgetMs without pitch
        // clears it.
        forgetElapsedMs += hop;
        if (forgetElapsedMs >= config.forgetMs)
        {
            inTune = false;
            outOfTuneElapsedMs = inTuneElapsedMs = 0.0;
            lastTarget = -999;
        }
    }
    else
    {
        forgetElapsedMs = 0.0;
        // Held analyses repeat an old note, so they must not advance the in-tune timers.
        if (outcome == Outcome::fresh)
        {
            if (reading.targetNote != lastTarget)
            {
                inTune = false;
                inTuneElapsedMs = outOfTuneElapsedMs = 0.0;
                lastTarget = reading.targetNote;
            }
            // Becoming in tune takes inTuneMs of unbroken closeness. Losing it takes outOfTuneMs
            // beyond a limit widened by outOfTuneExtraCents, so a pitch near the edge does not
            // flicker. inTuneCount rises once per success, which lets a slow reader notice one it
            // did not see.
            if (! inTune)
            {
                if (std::abs(centsFromTarget) <= config.inTuneCents)
                {
                    inTuneElapsedMs += hop;
                    if (inTuneElapsedMs >= config.inTuneMs)
                    {
                        ++inTuneCount;
                        inTune = true;
                    }
                }
                else
                {
                    inTuneElapsedMs = 0.0;
                }
            }
            else if (std::abs(centsFromTarget) <= config.inTuneCents + config.outOfTuneExtraCents)
            {
                outOfTuneElapsedMs = 0.0;
            }
            else
            {
                outOfTuneElapsedMs += hop;
                if (outOfTuneElapsedMs >= config.outOfTuneMs)
                {
                    inTune = false;
                    inTuneElapsedMs = outOfTuneElapsedMs = 0.0;
                }
            }
        }
    }

    reading.clarity = static_cast<float>(r.clarity);
    reading.inTune = inTune;
    reading.inTuneCount = inTuneCount;
    reading.analysisCount = analysisCount;
    publish(reading);
}

// Relies on a single writer, since the count is read and advanced in separate steps. It goes from
// 4 to 5 while writing and then to 6.
void TunerDetector::publish(const TunerReading& reading) noexcept
{
    // Odd while the fields are written; the reader retries across an odd or changed count.
    const std::uint32_t sequence = published.sequence.load(std::memory_order_relaxed);
    published.sequence.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the field stores from becoming visible ahead of the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    constexpr auto relaxed = std::memory_order_relaxed;
    published.hasPitch.store(reading.hasPitch, relaxed);
    published.frequency.store(reading.frequency, relaxed);
    published.note.store(reading.note, relaxed);
    published.nearestNote.store(reading.nearestNote, relaxed);
    published.centsFromNearest.store(reading.centsFromNearest, relaxed);
    published.targetNote.store(reading.targetNote, relaxed);
    published.stringNumber.store(reading.stringNumber, relaxed);
    published.centsFromTarget.store(reading.centsFromTarget, relaxed);
    published.clarity.store(reading.clarity, relaxed);
    published.inTune.store(reading.inTune, relaxed);
    published.inTuneCount.store(reading.inTuneCount, relaxed);
    published.analysisCount.store(reading.analysisCount, relaxed);
    published.sequence.store(sequence + 2, std::memory_order_release);
}

// Makes one attempt and leaves out untouched if a write was under way or came between.
bool TunerDetector::tryRead(TunerReading& out) const noexcept
{
    const std::uint32_t before = published.sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    constexpr auto relaxed = std::memory_order_relaxed;
    TunerReading copy;
    copy.hasPitch = published.hasPitch.load(relaxed);
    copy.frequency = published.frequency.load(relaxed);
    copy.note = published.note.load(relaxed);
    copy.nearestNote = published.nearestNote.load(relaxed);
    copy.centsFromNearest = published.centsFromNearest.load(relaxed);
    copy.targetNote = published.targetNote.load(relaxed);
    copy.stringNumber = published.stringNumber.load(relaxed);
    copy.centsFromTarget = published.centsFromTarget.load(relaxed);
    copy.clarity = published.clarity.load(relaxed);
    copy.inTune = published.inTune.load(relaxed);
    copy.inTuneCount = published.inTuneCount.load(relaxed);
    copy.analysisCount = published.analysisCount.load(relaxed);
    // Keeps the field loads ahead of the second look at the count, without which a mixed copy
    // could pass.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (published.sequence.load(std::memory_order_relaxed) != before)
        return false;
    out = copy;
    return true;
}

// Spins until a copy is consistent; the writer never waits for it.
TunerReading TunerDetector::read() const noexcept
{
    TunerReading reading;
    while (! tryRead(reading))
    {
    }
    return reading;
}
