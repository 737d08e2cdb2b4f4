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

// One LSTM layer step: reads hidden (h at t - 1) and the input x, updates cell in place and
// writes newHidden (h at t), which overlaps neither hidden nor input.
struct NamLstmStep
{
    const float* inputWeights;  // inputs × rows
    const float* hiddenWeights; // hiddenSize × rows
    const float* bias;          // rows
    const float* input;
    int inputs;
    int hiddenSize;
    int hiddenPadded;
    float* cell;
    const float* hidden;
    float* newHidden;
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
    // Independent LSTM layer steps of one hidden size (none reads another's cell or newHidden):
    // gates = bias + Wx·x + Wh·hidden (rows = 4 × hiddenPadded, the weights laid out as for
    // matMul, x `inputs` floats), then the cell (c = σ(f)·c + σ(i)·tanh(g), h = σ(o)·tanh(c),
    // gates in the order i, f, o, g). hiddenPadded is a multiple of lstmPadding. Each step's
    // result is the same however many run in one call.
    void (*lstmSteps)(const NamLstmStep* steps, int count);
    // Floats per vector of this set.
    int lanes;
    // What the LSTM pads its units to: a multiple of lanes, but 8 on the 16-float set, whose
    // last group of 8 units runs on 8-float vectors.
    int lstmPadding;
};

// Whether this processor runs the set (Best and Baseline always).
bool namKernelsSupported(NamKernelPath path) noexcept;

// The kernel set for a path (Best is decided once, from the processor's features). A named set
// this processor lacks throws std::invalid_argument.
const NamKernels& namKernels(NamKernelPath path);
} // namespace neural
