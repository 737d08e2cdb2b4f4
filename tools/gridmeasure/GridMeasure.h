#pragma once

#include <array>
#include <vector>

// Measurement behind the makeup-gain grids: each lattice point of an engine's stack is the dB
// trim that brings the engine's output, at unity makeup, to the loudness of its dry input.
// Used by the grid generator (quorvane-gridgen) and by the test that keeps the committed
// tables in step with the engines. Offline code: allocates freely, runs on worker threads.
namespace quorvane::grid
{
// Knob values of one lattice point, in the pedal's knob order.
struct Knobs
{
    float c1, c2, c3;
};

// A point of an engine's lattice.
struct LatticePoint
{
    int slice, row, column;
};

// A fixed lattice value: slice, row, column and the trim in dB.
struct Pin
{
    int slice, row, column;
    float dB;
};

// One engine with a makeup-gain stack and the rules its grid must keep.
struct GridEngine
{
    const char* name;      // the pedal's display name
    const char* tableName; // the constant's name in the generated source
    const char* layout;    // what the slices, rows and columns follow, for the generated comment
    int slices;            // slices by c1
    int side;              // 9 or 17
    float minDb, maxDb;    // the range every value is clamped to
    int decimals;          // values are rounded to this many decimals
    Knobs defaults;        // the pedal's default knobs ...
    float anchorDb;        // ... and the trim the lookup must give there
    bool dryFirstColumn;   // column 0 passes only the dry signal: exactly 0 dB
    bool rateFreeFirstRow; // row 0 doesn't depend on c1: every slice copies slice 0's row
    const float* verbatimSlice0; // slice 0 as given, or null
    std::vector<Pin> pins;       // corner values, pinned in every slice they name
    const float* committed;      // the committed stack (slices * side * side values)

    Knobs (*knobsAt)(float c1, float u, float v); // column u, row v
    double (*measureSeconds)(float c1);           // whole periods of the slowest modulation
    // Output power over dry power at unity makeup (both channels summed).
    double (*renderPowerRatio)(Knobs knobs, double seconds);

    // Column u of a knob setting; null means u = c3.
    float (*columnOf)(Knobs knobs) = nullptr;
    // Slices below this one are exactly 0 dB throughout and are not measured.
    int zeroSlices = 0;
    // The lattice points under the default knobs' lookup are set to the anchor itself, so
    // the default knobs give it exactly rather than to the rounding step.
    bool exactAnchor = false;
    // The pins (two, on one column of one slice, the first on the lower row) correct the
    // whole stack rather than their rows: their corrections, linear between their rows, fade
    // in from the dry column to theirs and from the last zero slice to theirs.
    bool spreadPins = false;
    // The range is reached, not only kept: the lowest and highest measured points of the
    // slices after the first (or after the zero slices) are moved to minDb and maxDb by two
    // smooth bumps, which fade out toward the first slice and the dry column.
    bool fitRangeEnds = false;

    int sliceValues() const noexcept { return side * side; }
    float columnOfKnobs(Knobs knobs) const noexcept;
    int values() const noexcept { return slices * side * side; }
    float c1OfSlice(int slice) const noexcept;
    float knobOfStep(int step) const noexcept;
};

// The engines the generator serves, in pedal-table order.
const std::vector<GridEngine>& gridEngines();
const GridEngine* findGridEngine(const char* name);

// The fixed test stimulus at 48 kHz, periodic in one second: a multitone of 32 partials over
// 80 Hz to 6 kHz whose levels make the measurement reproduce the fixed Lumiska slice and the
// pinned Tolva and Nisk corners. The loudness measure is the plain power over the whole
// measurement.
// The echo engines (Quen, Selm) are measured with broadband noise from a fixed seed instead:
// a periodic stimulus would meet its own echoes in step.
constexpr double kMeasureRate = 48000.0;
constexpr int kStimulusPeriod = 48000;
float stimulusSample(long long n) noexcept;

// The trim in dB of one lattice point, before pinning, clamping and rounding.
double measurePointDb(const GridEngine& engine, int slice, int row, int column);

// For an engine with spread pins: each pin's value minus its measurement, and the correction
// those two errors give at a lattice point.
std::array<double, 2> spreadPinErrors(const GridEngine& engine);
double spreadPinCorrection(const GridEngine& engine, const std::array<double, 2>& errors, int slice,
                           int row, int column);

// The range fit of an engine with fitRangeEnds: the lowest and the highest measured point
// and the height of each one's bump there. Heights are solved together, so where the bumps
// overlap the two points still land exactly on minDb and maxDb.
struct RangeFit
{
    std::array<LatticePoint, 2> centres; // lowest, highest
    std::array<double, 2> heights;
};

// Spread of a range bump, in lattice steps.
constexpr double kRangeBumpSteps = 3.0;

// The lowest and highest measured points of the slices the range fit may move, in a stack of
// measurements (slices * side * side values, as measuredSlice gives them).
std::array<LatticePoint, 2> rangeExtremes(const GridEngine& engine, const std::vector<double>& measured);
// The bumps that move the measured values `measuredDb` at `centres` to minDb and maxDb.
RangeFit fitRange(const GridEngine& engine, const std::array<LatticePoint, 2>& centres,
                  const std::array<double, 2>& measuredDb);
// The range fit a committed stack carries: its centres are the committed extremes of the slices
// the fit may move, their values measured anew.
RangeFit committedRangeFit(const GridEngine& engine);
// What the range fit adds to the measurement at a lattice point, in dB.
double rangeCorrection(const GridEngine& engine, const RangeFit& fit, int slice, int row, int column);

// Whether the generator measures this point (true) or takes it from a rule: the dry column,
// the rate-free first row of slices after the first, or the verbatim slice.
bool isMeasured(const GridEngine& engine, int slice, int row, int column) noexcept;

// The measurement of every point the generator measures in one slice (0 elsewhere), on up to
// `threads` threads.
std::vector<double> measuredSlice(const GridEngine& engine, int slice, int threads);

// One slice as the generator writes it before the anchor fit: measured points plus the range
// fit's correction (when the engine has one and `range` is given), then the rules (dry
// column 0, first row from firstRow when rate-free, pins with a linear blend along their
// row, verbatim slice 0), clamped to the range and rounded. firstRow is slice 0's finished
// first row, needed for the slices after the first of a rate-free engine.
std::vector<float> finishedSlice(const GridEngine& engine, int slice, const std::vector<double>& measured,
                                 const std::vector<float>& firstRow, const RangeFit* range = nullptr);
// The same, measuring the slice first.
std::vector<float> finishedSlice(const GridEngine& engine, int slice, const std::vector<float>& firstRow,
                                 int threads, const RangeFit* range = nullptr);

// The value a lookup of the whole stack gives at knobs (c1, u, v) in dB.
float lookupStackDb(const GridEngine& engine, const float* stack, float c1, float u, float v);
} // namespace quorvane::grid
