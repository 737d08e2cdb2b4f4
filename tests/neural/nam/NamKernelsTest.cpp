/*
 * Holds the kernel sets this processor supports to plain formulas, worked out mostly in double,
 * for the activations, the matrix product and the gate. Each test loops over kernelSets and gives
 * the set at hand a fresh buffer, since activate and gate overwrite their data, then checks single
 * elements of the result. Inputs are fixed grids or seeded random numbers, so a failure can be
 * repeated. Matrices lie column after column, and the stride between columns may exceed the rows
 * in use.
 */
#include "neural/nam/NamKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using neural::NamActivation;
using neural::NamKernelPath;

// Every set this processor runs, so the set a machine doesn't pick is proven too.
const std::vector<const neural::NamKernels*> kernelSets = [] {
    std::vector<const neural::NamKernels*> sets;
    for (const auto path : {NamKernelPath::Baseline, NamKernelPath::Avx2, NamKernelPath::Avx512})
        if (neural::namKernelsSupported(path))
            sets.push_back(&neural::namKernels(path));
    return sets;
}();

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

TEST(NamKernels, TanhIsWithinAboutTwoUlpsAndSigmoidWithin2e7OfExact)
{
    std::vector<float> x;
    // A step of 1/4096 is a power of two, so the sum and the cast to float are both exact and v
    // lands on 12.0.
    for (double v = -12.0; v <= 12.0; v += 1.0 / 4096.0)
        x.push_back(static_cast<float>(v));
    // 1e-40f is subnormal as a float: a kernel that flushes such values to zero fails the tanh
    // bound, which is relative.
    for (const float tiny : {1e-30f, -1e-30f, 1e-40f, 0.0f, -0.0f, 1e-8f})
        x.push_back(tiny);
    for (const auto* k : kernelSets)
    {
        auto t = x;
        k->activate(NamActivation::Tanh, t.data(), t.size(), nullptr);
        auto s = x;
        k->activate(NamActivation::Sigmoid, s.data(), s.size(), nullptr);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            // The bound scales with the result, so at 1e-30 an answer of zero is wrong although it
            // is tiny. The added 1e-45 lies below the smallest float step of about 1.4e-45, so for
            // an input of zero only zero passes.
            const double exact = std::tanh(static_cast<double>(x[i]));
            // About two float ulps of the result, and exact odd symmetry near zero.
            ASSERT_LE(std::abs(t[i] - exact), 2.5 * std::abs(exact) * 1.2e-7 + 1e-45) << k->name << " tanh " << x[i];
            // This bound is absolute, hence loose in the lower tail: at -12 the exact value is
            // about 6.1e-6, of which 2e-7 is some 3 %.
            ASSERT_LE(std::abs(s[i] - sigmoid(x[i])), 2e-7) << k->name << " sigmoid " << x[i];
        }
    }
}

TEST(NamKernels, ActivationsFollowTheirDefinitions)
{
    const struct
    {
        NamActivation activation;
        std::function<double(double)> exact;
    } cases[] = {
        {NamActivation::Tanh, [](double x) { return std::tanh(x); }},
        {NamActivation::Sigmoid, sigmoid},
        {NamActivation::ReLU, [](double x) { return x > 0 ? x : 0.0; }},
        {NamActivation::LeakyReLU, [](double x) { return x > 0 ? x : 0.01 * x; }},
        {NamActivation::Hardtanh, [](double x) { return std::clamp(x, -1.0, 1.0); }},
        {NamActivation::SiLU, [](double x) { return x * sigmoid(x); }},
        {NamActivation::Hardswish, [](double x) { return x <= -3 ? 0.0 : x >= 3 ? x : x * (x + 3) / 6; }},
    };
    std::vector<float> x;
    // The range runs past the corners at 0, ±1 and ±3, so both sides of each piecewise definition
    // are met.
    for (double v = -6.0; v <= 6.0; v += 0.01)
        x.push_back(static_cast<float>(v));
    x.push_back(0.5f); // 1202 values: a tail that is no whole vector
    for (const auto* k : kernelSets)
        for (const auto& c : cases)
        {
            auto y = x;
            // Starting at 1 instead of 0 tells adding to the sum from overwriting it.
            std::vector<float> sum(x.size(), 1.0f);
            k->activate(c.activation, y.data(), y.size(), sum.data());
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                // SiLU and Hardswish reach about 6 here, where neighbouring floats lie 4.8e-7
                // apart, so 1e-6 leaves roughly two steps.
                ASSERT_NEAR(y[i], c.exact(x[i]), 1e-6) << k->name << " at " << x[i];
                ASSERT_FLOAT_EQ(sum[i], 1.0f + y[i]);
            }
        }
}

TEST(NamKernels, NaNPassesThroughEveryActivation)
{
    for (const auto* k : kernelSets)
        for (const auto activation : {NamActivation::Tanh, NamActivation::Sigmoid, NamActivation::ReLU,
                                      NamActivation::LeakyReLU, NamActivation::Hardtanh, NamActivation::SiLU,
                                      NamActivation::Hardswish})
        {
            // One NaN sits in each half of the 16 values, and the two are given opposite signs.
            // The scalar form x > 0 ? x : 0 would turn NaN into 0, because the comparison is
            // false; the kernels have to keep it.
            std::vector<float> x(16, 0.25f);
            x[3] = std::numeric_limits<float>::quiet_NaN();
            x[12] = -std::numeric_limits<float>::quiet_NaN();
            k->activate(activation, x.data(), x.size(), nullptr);
            EXPECT_TRUE(std::isnan(x[3]) && std::isnan(x[12])) << k->name << " " << static_cast<int>(activation);
        }
}

TEST(NamKernels, MatMulMatchesAPlainProductForAnyShape)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const auto fill = [&](std::vector<float>& v) {
        for (auto& x : v)
            x = uniform(random);
    };
    for (const auto* k : kernelSets)
        for (const int rows : {1, 3, 8, 13, 16, 24, 32, 40})
            for (const int columns : {1, 3, 4, 5, 8, 9, 17, 64})
                for (const bool withInit : {false, true})
                {
                    // Weights, bias, init and output all use the padded row count as their stride.
                    // The padding rows get random values as well and are compared below, so they
                    // must be computed like real ones.
                    const int padded = neural::namPaddedRows(rows);
                    // With 8 rows the inner sizes are 4 and 7 and the input strides 6 and 8. The
                    // gap between columns holds random numbers, so a kernel that reads past the
                    // inner size gives a wrong sum.
                    const int inners[2] = {1 + rows % 5, 7};
                    const int lds[2] = {inners[0] + 2, 8};
                    std::vector<float> weights[2], inputs[2];
                    neural::NamMatSource sources[2];
                    for (int s = 0; s < 2; ++s)
                    {
                        weights[s].assign(static_cast<std::size_t>(inners[s] * padded), 0.0f);
                        fill(weights[s]);
                        inputs[s].assign(static_cast<std::size_t>(lds[s] * columns), 0.0f);
                        fill(inputs[s]);
                        sources[s] = {weights[s].data(), inputs[s].data(), inners[s], lds[s]};
                    }
                    std::vector<float> bias(static_cast<std::size_t>(padded)), init(static_cast<std::size_t>(padded * columns));
                    fill(bias);
                    fill(init);
                    // No correct result comes near 99: bias, init and at most 12 products of
                    // values up to 1 stay within 14. A row left unwritten therefore shows.
                    std::vector<float> out(static_cast<std::size_t>(padded * columns), 99.0f);
                    k->matMul({out.data(), padded, padded, columns, bias.data(), withInit ? init.data() : nullptr, padded,
                               sources, 2});
                    for (int t = 0; t < columns; ++t)
                        for (int r = 0; r < padded; ++r)
                        {
                            // Without init the sum starts from the bias alone.
                            double expected = bias[static_cast<std::size_t>(r)]
                                              + (withInit ? init[static_cast<std::size_t>(t * padded + r)] : 0.0f);
                            for (int s = 0; s < 2; ++s)
                                for (int j = 0; j < inners[s]; ++j)
                                    expected += static_cast<double>(weights[s][static_cast<std::size_t>(j * padded + r)])
                                                * inputs[s][static_cast<std::size_t>(t * lds[s] + j)];
                            ASSERT_NEAR(out[static_cast<std::size_t>(t * padded + r)], expected, 1e-5)
                                << k->name << " rows " << rows << " columns " << columns;
                        }
                }
}

TEST(NamKernels, TheGateMultipliesTheActivationBySigmoidOfTheGateRows)
{
    // Each column of 32 holds 16 activation rows and then their 16 gate rows, while sum has only
    // the 16 result rows. For column 2, row 3 the value is at 67, its gate at 83 and its sum at
    // 35.
    const int rows = 16, ld = 32, columns = 5;
    std::vector<float> z(static_cast<std::size_t>(ld * columns));
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = std::sin(static_cast<float>(i));
    for (const auto* k : kernelSets)
    {
        // The gate writes its result over the activation rows, so z stays untouched as the source
        // for the expected values.
        auto gated = z;
        std::vector<float> sum(static_cast<std::size_t>(rows * columns), 0.5f);
        k->gate(NamActivation::Tanh, gated.data(), rows, ld, columns, sum.data());
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
            {
                const double expected = std::tanh(z[static_cast<std::size_t>(c * ld + r)])
                                        * sigmoid(z[static_cast<std::size_t>(c * ld + rows + r)]);
                EXPECT_NEAR(gated[static_cast<std::size_t>(c * ld + r)], expected, 1e-6);
                EXPECT_NEAR(sum[static_cast<std::size_t>(c * rows + r)], 0.5 + expected, 1e-6);
            }
    }
}
} // namespace
