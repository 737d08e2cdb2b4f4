#pragma once

#include <cstddef>

namespace neural
{
// The activations of the NAM format (config names: "Tanh", "Sigmoid", "ReLU", "LeakyReLU",
// "Hardtanh", "SiLU", "Hardswish").
enum class NamActivation
{
    Tanh,
    Sigmoid,
    ReLU,
    LeakyReLU,
    Hardtanh,
    SiLU,
    Hardswish,
};

// Which kernel set a network computes with: the best one this processor runs (AVX-512 or
// AVX2/FMA where present, chosen once at run time), or one named set: the baseline x86-64
// (SSE2) one, AVX2 with FMA, or AVX-512 (F, VL, DQ, BW) with FMA.
enum class NamKernelPath
{
    Best,
    Baseline,
    Avx2,
    Avx512,
};

// Matrix rows are always padded to a multiple of this, so every kernel works on whole vectors
// (the 16-float set runs a last group of 8 rows on 8-float vectors).
inline constexpr int namRowPadding = 8;

inline constexpr int namPaddedRows(int rows)
{
    return (rows + namRowPadding - 1) / namRowPadding * namRowPadding;
}

// One term of a matrix product: weights (inner × rowsPadded, column-major: each input row's
// coefficients for all output rows are contiguous) times input columns (inner rows of each
// column used, column stride ld).
struct NamMatSource
{
    const float* weights;
    const float* input;
    int inner;
    int ld;
};

// out[:, t] = init[:, t] + bias + Σ sources W·in[:, t] for t < columns, over rowsPadded rows.
// init and bias may be null (zero). out must not overlap an input or init.
struct NamMatMul
{
    float* out;
    int ldOut;
    int rowsPadded;
    int columns;
    const float* bias;
    const float* init;
    int ldInit;
    const NamMatSource* sources;
    int sourceCount;
};

// A stack of LSTM layers as one wide step over the state v = [x, h of every layer] (each
// layer's units padded to lstmPadding): each unit sees the rows of its input (x or the layer
// below) and of its own layer, so all layers step at once, layer l on sample t - l. The units
// come in groups of the set's lanes, the last one narrower when fewer remain (8 on the 16-float
// set). Each group has a band of the rows it uses (see rows), row after row, each row its four
// gates [i | f | o | g] of the group's width; its bias is laid out like one such row.
struct NamLstmWide
{
    const float* weights; // the groups' bands one after another
    const float* bias;    // per group 4 × width
    const int* rows;      // per group: first row, end row, and how many of its first lanes x feeds
    const float* state;   // 1 + units floats
    int units;            // a multiple of lstmPadding
    float* cell;          // units, updated in place
    float* newHidden;     // units: h at the next round, overlapping neither state nor cell
};

struct NamKernels
{
    const char* name;
    void (*matMul)(const NamMatMul& task);
    // x = act(x) over count contiguous floats; then, when accumulate is not null,
    // accumulate += x.
    void (*activate)(NamActivation activation, float* x, std::size_t count, float* accumulate);
    // Gated columns: per column of z (ld floats apart) rows [0, rows) become
    // act(z[r]) · sigmoid(z[rows + r]); accumulate (rows × columns, contiguous) += that.
    void (*gate)(NamActivation activation, float* z, int rows, int ld, int columns,
                 float* accumulate);
    // One wide LSTM step (see NamLstmWide): gates = bias + W·v, then per unit
    // c = σ(f)·c + σ(i)·tanh(g), h = σ(o)·tanh(c). Every row's term goes to one of two sums by
    // the row's parity, so a unit's result does not depend on the group it falls in.
    void (*lstmWide)(const NamLstmWide& step);
    // Floats per vector of this set.
    int lanes;
    // What the LSTM pads each layer's units to: lanes, but 8 on the 16-float set, whose last
    // group of 8 units runs on 8-float vectors.
    int lstmPadding;
};

// Whether this processor runs the set (Best and Baseline always).
bool namKernelsSupported(NamKernelPath path) noexcept;

// The kernel set for a path (Best is decided once, from the processor's features). A named set
// this processor lacks throws std::invalid_argument.
const NamKernels& namKernels(NamKernelPath path);
} // namespace neural
