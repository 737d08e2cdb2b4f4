/*
 * Feeds seeded random values and extreme inputs to the vector kernels and compares the results
 * with the formulas evaluated in double. kernelSets() gathers the sets usable here and every test
 * loops over them, with the set's flavour in the trace so a failure names it. The kernels write
 * over their arrays, so the tests keep the old values aside to compute what is expected.
 */
#include "neural/aida/AidaKernels.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Every build of the kernels (the baseline one and, where the processor has them, AVX2+FMA and
// AVX-512)
// against double-precision definitions, so the build a machine doesn't pick is proven too.
namespace
{
using neural::aida::KernelSet;

std::vector<const KernelSet*> kernelSets()
{
    std::vector<const KernelSet*> sets{&neural::aida::baselineKernels()};
    // A null pointer means the set can't be used here. Leaving it out lets the tests dereference
    // every entry unchecked.
    if (const auto* avx2 = neural::aida::avx2Kernels())
        sets.push_back(avx2);
    if (const auto* avx512 = neural::aida::avx512Kernels())
        sets.push_back(avx512);
    return sets;
}

std::vector<float> randomValues(size_t n, float range, unsigned seed)
{
    return quorvane_test::uniformNoise(n, range, seed);
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

TEST(AidaKernels, RowProductsMatchTheirDefinition)
{
    for (const auto* set : kernelSets())
    {
        SCOPED_TRACE(set->flavour);
        for (int cols : {8, 32, 40, 72})
        {
            const int rows = 13;
            const auto matrix = randomValues(static_cast<size_t>(rows * cols), 1.0f, 1);
            const auto x = randomValues(static_cast<size_t>(rows), 1.0f, 2);
            auto acc = randomValues(static_cast<size_t>(cols), 1.0f, 3);
            const auto start = acc;
            // Split into two row blocks at an odd row, as the recurrent layers call it.
            const neural::aida::RowBlock first{matrix.data(), 5, x.data()};
            // The second block starts 5 rows into both arrays: with 8 columns that is float 40 of
            // the matrix and entry 5 of x. Its 8 rows complete the 13.
            const neural::aida::RowBlock second{matrix.data() + 5 * cols, rows - 5, x.data() + 5};
            // acc is both the starting value and the destination, so the products must be added to
            // it, not replace it. The copy in start supplies the old values below.
            set->product(acc.data(), first, second, cols, acc.data());
            for (int c = 0; c < cols; ++c)
            {
                double expected = start[static_cast<size_t>(c)];
                for (int r = 0; r < rows; ++r)
                    expected += static_cast<double>(x[static_cast<size_t>(r)]) * matrix[static_cast<size_t>(r * cols + c)];
                EXPECT_NEAR(acc[static_cast<size_t>(c)], expected, 1e-5) << "column " << c;
            }
        }
    }
}

TEST(AidaKernels, TanhAndSigmoidStayWithinAMillionthEverywhere)
{
    std::vector<float> inputs;
    for (float x = -30.0f; x <= 30.0f; x += 0.0137f)
        inputs.push_back(x);
    // Both zeros, tiny values where tanh(x) is nearly x, and magnitudes far past saturation, where
    // a careless exp would overflow.
    for (float x : {0.0f, -0.0f, 1e-30f, -1e-7f, 1e-4f, 87.5f, -87.5f, 100.0f, -100.0f, 1e30f, -1e30f})
        inputs.push_back(x);
    // Pads the list to a whole number of lanes, so the kernels are called with a length that is a
    // multiple of kAidaLanes.
    while (inputs.size() % neural::kAidaLanes != 0)
        inputs.push_back(0.5f);

    for (const auto* set : kernelSets())
    {
        SCOPED_TRACE(set->flavour);
        auto t = inputs;
        auto s = inputs;
        set->tanh(t.data(), static_cast<int>(t.size()));
        set->sigmoid(s.data(), static_cast<int>(s.size()));
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            ASSERT_NEAR(t[i], std::tanh(static_cast<double>(inputs[i])), 1e-6) << "tanh " << inputs[i];
            ASSERT_NEAR(s[i], sigmoid(inputs[i]), 1e-6) << "sigmoid " << inputs[i];
        }
    }
}

TEST(AidaKernels, RecurrentUpdatesFollowTheCellEquations)
{
    const int w = 16;
    for (const auto* set : kernelSets())
    {
        SCOPED_TRACE(set->flavour);
        const auto gates = randomValues(4 * w, 3.0f, 4);
        // The kernel gets a mutable copy, so the gate sums in gates stay intact for the check.
        auto scratch = gates;
        auto cell = randomValues(w, 1.0f, 5);
        auto hidden = randomValues(w, 1.0f, 6);
        const auto oldCell = cell;
        set->lstm(scratch.data(), cell.data(), hidden.data(), w);
        for (int j = 0; j < w; ++j)
        {
            // The gate sums lie in blocks of w, one per gate: g(2) for unit 3 reads index 2 * 16 +
            // 3 = 35.
            auto g = [&](int block) { return static_cast<double>(gates[static_cast<size_t>(block * w + j)]); };
            // Block 1 decides how much of the old cell is kept, block 0 how much of the candidate
            // in block 2 is added.
            const double c = sigmoid(g(1)) * oldCell[static_cast<size_t>(j)] + sigmoid(g(0)) * std::tanh(g(2));
            EXPECT_NEAR(cell[static_cast<size_t>(j)], c, 1e-6);
            // The hidden value uses the cell just computed, not the old one.
            EXPECT_NEAR(hidden[static_cast<size_t>(j)], sigmoid(g(3)) * std::tanh(c), 1e-6);
        }

        // Input and recurrent sums stay in separate arrays because r scales only the recurrent
        // half of the candidate. Adding them beforehand would lose that split.
        const auto inputGates = randomValues(3 * w, 3.0f, 7);
        const auto hiddenGates = randomValues(3 * w, 3.0f, 8);
        auto h = randomValues(w, 1.0f, 9);
        const auto oldH = h;
        set->gru(inputGates.data(), hiddenGates.data(), h.data(), w);
        for (int j = 0; j < w; ++j)
        {
            auto xg = [&](int block) { return static_cast<double>(inputGates[static_cast<size_t>(block * w + j)]); };
            auto hg = [&](int block) { return static_cast<double>(hiddenGates[static_cast<size_t>(block * w + j)]); };
            const double z = sigmoid(xg(0) + hg(0));
            const double r = sigmoid(xg(1) + hg(1));
            const double candidate = std::tanh(xg(2) + r * hg(2));
            // z is the share of the old state that is kept: z = 1 leaves h unchanged, z = 0
            // replaces it with the candidate.
            EXPECT_NEAR(h[static_cast<size_t>(j)], z * oldH[static_cast<size_t>(j)] + (1.0 - z) * candidate, 1e-6);
        }
    }
}
} // namespace
