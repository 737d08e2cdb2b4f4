/*
 * Measures the fast single-precision functions against the double-precision library, then checks
 * special values and the ends of their domains. A table names each function, its reference, its
 * range and its error bounds, and one loop walks the float bit patterns through every entry.
 */
#include "engines/kit/EngineMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Distance in representable floats; both finite.
std::int64_t ulpsApart(float a, float b)
{
    // Maps float bits to integers in numeric order. Negative floats have a negative bit pattern
    // that grows as the value falls, so it is mirrored: -0.0 becomes 0, like +0.0, and the next
    // float below becomes -1. 64 bits keep the differences from overflowing.
    auto ordered = [](float f) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(f));
        return bits < 0 ? std::numeric_limits<std::int32_t>::min() - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

struct Sweep
{
    const char* name;
    float (*fast)(float);
    double (*reference)(double);
    float from, to;
    // A sample fails only when it exceeds both bounds, so a maxAbsolute of 0 leaves the relative
    // bound alone in force.
    std::int64_t maxUlps;    // relative bound ...
    double maxAbsolute;      // ... or this absolute one, whichever is looser
};

// The double-precision library result is the reference.
const Sweep kSweeps[] = {
    {"exp", quorvane::math::exp, [](double x) { return std::exp(x); }, -87.0f, 88.0f, 2, 0.0},
    {"tanh", quorvane::math::tanh, [](double x) { return std::tanh(x); }, -12.0f, 12.0f, 2, 0.0},
    {"sin over the oscillators' 0..2π", quorvane::math::sin, [](double x) { return std::sin(x); }, 0.0f,
     6.2831855f, 2, 0.0},
    // Far out only the absolute error stays small: near a multiple of π the result is tiny.
    {"sin up to 8192", quorvane::math::sin, [](double x) { return std::sin(x); }, -8192.0f, 8192.0f, 2,
     1.2e-7},
    {"tan", quorvane::math::tan, [](double x) { return std::tan(x); }, -1.5707f, 1.5707f, 2, 0.0},
};
} // namespace

TEST(EngineMath, EveryFunctionIsWithinTwoUnitsInTheLastPlace)
{
    for (const Sweep& sweep : kSweeps)
    {
        SCOPED_TRACE(sweep.name);
        // Walk the floats with a stride of bit patterns: both signs, every binade.
        std::int64_t checked = 0, beyond = 0, worst = 0;
        // 0x7f800000 is the pattern of infinity, so the loop stays finite. A binade has 2^23
        // patterns, which gives about 13,700 samples in each.
        for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 613)
            for (float sign : {1.0f, -1.0f})
            {
                const float x = sign * std::bit_cast<float>(bits);
                if (x < sweep.from || x > sweep.to)
                    continue;
                const double exact = sweep.reference(x);
                const float got = sweep.fast(x);
                const std::int64_t apart = ulpsApart(got, static_cast<float>(exact));
                worst = std::max(worst, apart);
                if (apart > sweep.maxUlps && std::fabs(got - exact) > sweep.maxAbsolute)
                    ++beyond;
                ++checked;
            }
        // Guards against a range that filters out nearly all samples and lets the sweep pass
        // unnoticed.
        EXPECT_GT(checked, 100000);
        EXPECT_EQ(beyond, 0) << "worst " << worst << " units";
    }
}

TEST(EngineMath, EdgesOfTheDomains)
{
    using quorvane::math::exp;
    using quorvane::math::sin;
    using quorvane::math::tan;
    using quorvane::math::tanh;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    EXPECT_EQ(tanh(0.0f), 0.0f);
    // -0.0 == 0.0 is true, so only the sign bit can show that the sign survives.
    EXPECT_TRUE(std::signbit(tanh(-0.0f)));
    EXPECT_EQ(tanh(inf), 1.0f);
    EXPECT_EQ(tanh(-inf), -1.0f);
    EXPECT_EQ(tanh(9.5f), 1.0f);
    EXPECT_TRUE(std::isnan(tanh(nan)));

    EXPECT_EQ(exp(0.0f), 1.0f);
    // The true value is far beyond the float range, yet the result must stay finite.
    EXPECT_TRUE(std::isfinite(exp(1000.0f)));
    EXPECT_GE(exp(-1000.0f), 0.0f);
    EXPECT_LT(exp(-1000.0f), 1e-37f);
    EXPECT_TRUE(std::isnan(exp(nan)));

    EXPECT_EQ(sin(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(sin(nan)));
    EXPECT_TRUE(std::isnan(tan(nan)));
    // This literal rounds to a float about 7.5e-8 below π/2, so the tangent is still positive,
    // near 1.3e7.
    EXPECT_GT(tan(1.5707963f), 1e6f);
}
