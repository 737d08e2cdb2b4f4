#pragma once

#include "board/PeriodAnalyser.h"
#include "board/TunerReading.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Finds the pitch of the guitar while the tuner sheet is open: DC blocker, anti-alias
// low-pass and decimation feed two rings; a two-stage normalised-square-difference period
// search, a band-passed multi-period refinement, an octave guard, smoothing, hold, string
// match and in-tune hysteresis produce one TunerReading per 256 decimated samples, published
// under a sequence counter so that any other thread can read it without a lock.
class TunerDetector
{
public:
    struct Settings
    {
        float gateDb = -65.0f;
        float acquireClarity = 0.85f;
        float holdClarity = 0.7f;
        float peakThreshold = 0.93f;
        float octaveMargin = 0.03f;
        float octaveMinClarity = 0.95f;
        float octaveConfirmMs = 70.0f;
        float refineMinClarity = 0.98f;
        float holdMs = 150.0f;
        float smoothingMs = 35.0f;
        float restartCents = 20.0f;
        float referenceA4 = 440.0f;
        float inTuneCents = 1.0f;
        float inTuneMs = 250.0f;
        float outOfTuneExtraCents = 1.0f;
        float forgetMs = 200.0f;
        float outOfTuneMs = 100.0f;
    };

    // The sizes prepare() chose, for the set-up's callers and tests.
    struct Layout
    {
        int decimation;
        double decimatedRate;
        double hopMs;
        double lowPassHz;
        int ringASize, ringBSize, scratchSize;
        int windowA, maxLagA, fftSizeA;
        int windowB, maxLagB, fftSizeB;
        int octaveConfirmCount;
    };

    static constexpr int maxStrings = 8;
    static constexpr int analysisHop = 256; // decimated samples between analyses

    TunerDetector(); // prepared for 48000 Hz, so that it is usable before prepare()

    // While audio is stopped (or before it starts).
    void prepare(double sampleRate);
    void setSettings(const Settings& newSettings);
    const Settings& settings() const noexcept { return config; }
    void setInTuneCents(float cents);
    void setReferenceA4(float hz);
    Layout layout() const noexcept;

    // Message thread, while audio may run: the strings of the selected tuning, highest
    // string first (string 1); at most maxStrings are kept.
    void setStringNotes(const int* notes, int count) noexcept;

    // Audio thread.
    void reset() noexcept;
    void push(const float* samples, int count) noexcept;
    void analyse() noexcept;

    // Any thread but the audio thread. tryRead copies one publication and says whether it
    // was whole (false when the writer was busy or published meanwhile); read retries
    // until it is, starting from the empty reading.
    bool tryRead(TunerReading& out) const noexcept;
    TunerReading read() const noexcept;

    // The accepted range of detected frequencies; anything else (NaN included) is rejected.
    static bool frequencyInRange(double hz) noexcept;

private:
    friend struct TunerDetectorTestAccess;

    struct Biquad
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
    };

    struct PublishedReading
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::atomic<bool> hasPitch { false };
        std::atomic<float> frequency { 0.0f };
        std::atomic<float> note { 0.0f };
        std::atomic<std::int32_t> nearestNote { -1 };
        std::atomic<float> centsFromNearest { 0.0f };
        std::atomic<std::int32_t> targetNote { -1 };
        std::atomic<std::int32_t> stringNumber { 0 };
        std::atomic<float> centsFromTarget { 0.0f };
        std::atomic<float> clarity { 0.0f };
        std::atomic<bool> inTune { false };
        std::atomic<std::int32_t> inTuneCount { 0 };
        std::atomic<std::uint64_t> analysisCount { 0 };
    };

    PeriodEstimate coarsePeriod(double minClarity) noexcept;
    PeriodEstimate refinePeriod(const SampleRing& ring, double rate, double period) noexcept;
    void publish(const TunerReading& reading) noexcept;

    Settings config;

    // Tuning, written by the message thread.
    std::array<std::atomic<std::int32_t>, maxStrings> stringNotes {};
    std::atomic<std::int32_t> stringCount { 0 };
    std::atomic<bool> stringsLoaded { false };

    // Signal state.
    double sampleRate = 48000.0;
    int decimation = 4;
    double decimatedRate = 12000.0;
    std::array<Biquad, 4> lowPass {};
    double dcPole = 0.0, dcPreviousInput = 0.0, dcPreviousOutput = 0.0;
    int decimationPhase = 0;
    int samplesSinceAnalysis = 0;
    SampleRing ringA, ringB;
    PeriodAnalyser analyserA, analyserB;
    std::vector<float> scratch;

    // Tracking state.
    bool locked = false;
    bool hasNote = false;
    double smoothedNote = 0.0;
    std::array<double, 3> history {};
    int historyCount = 0;
    int jumpCount = 0;
    double jumpCandidate = 0.0;
    double noPitchMs = 1e9;
    double holdElapsedMs = 0.0;
    double forgetElapsedMs = 0.0;
    double inTuneElapsedMs = 0.0;
    double outOfTuneElapsedMs = 0.0;
    bool inTune = false;
    int lastTarget = -999;
    std::uint64_t analysisCount = 0;
    int inTuneCount = 0;

    PublishedReading published;
};
