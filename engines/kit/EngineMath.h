#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The transcendental functions the engines evaluate per sample, in single precision, inline
// and free of branches and library calls, so a loop over a block of them compiles to vector
// code. libm's float tanh, sin, tan and pow are scalar calls (tanh through expm1) and were a
// third of the board's time. Each result is within two units in the last place of the exact
// one (classic minimax polynomials after an exact argument reduction).
namespace quorvane::math
{
namespace detail
{
// Adding and subtracting 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer
// without a library call (std::nearbyint is one below SSE4.1).
inline float roundToInteger(float x) noexcept
{
    constexpr float kShifter = 12582912.0f;
    return (x + kShifter) - kShifter;
}

// 2^k for an integral k in -126..127.
inline float powerOfTwo(float k) noexcept
{
    return std::bit_cast<float>((static_cast<std::int32_t>(k) + 127) << 23);
}

// sin r for |r| <= π/2: Taylor series to r^13, truncation below 7e-10.
inline float sinKernel(float r) noexcept
{
    const float z = r * r;
    float p = 1.6059043836821613e-10f;
    p = p * z - 2.5052108385441720e-8f;
    p = p * z + 2.7557319223985893e-6f;
    p = p * z - 1.9841269841269841e-4f;
    p = p * z + 8.3333333333333333e-3f;
    p = p * z - 1.6666666666666667e-1f;
    return r + r * z * p;
}

// tan r for 0 <= r <= π/4.
inline float tanKernel(float r) noexcept
{
    const float z = r * r;
    float p = 9.38540185543e-3f;
    p = p * z + 3.11992232697e-3f;
    p = p * z + 2.44301354525e-2f;
    p = p * z + 5.34112807005e-2f;
    p = p * z + 1.33387994085e-1f;
    p = p * z + 3.33331568548e-1f;
    return r + r * z * p;
}
} // namespace detail

// e^x for x in -87.3..88, where e^x is a normal float; beyond, the argument is clamped to
// that range. NaN stays NaN.
inline float exp(float x) noexcept
{
    const float input = x;
    constexpr float kLog2e = 1.44269504088896341f;
    constexpr float kLn2High = 0.693359375f; // few bits, so k * kLn2High is exact
    constexpr float kLn2Low = -2.12194440e-4f;
    // Written so that NaN becomes a number here and no NaN reaches the integer conversion.
    x = x > -87.3f ? x : -87.3f;
    x = x < 88.0f ? x : 88.0f;
    const float k = detail::roundToInteger(x * kLog2e);
    const float r = (x - k * kLn2High) - k * kLn2Low; // |r| <= 0.35
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float result = (p * r * r + r + 1.0f) * detail::powerOfTwo(k);
    return input != input ? input : result;
}

// tanh x: an odd polynomial below 0.625, 1 - 2 / (e^2|x| + 1) above, 1 from 10 on (float
// rounds tanh to 1 from 9.01 on). NaN stays NaN.
inline float tanh(float x) noexcept
{
    const float magnitude = std::fabs(x);
    const float z = magnitude * magnitude;
    float p = -5.70498872745e-3f;
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const float small = magnitude + magnitude * z * p;
    const float clamped = magnitude < 10.0f ? magnitude : 10.0f;
    const float large = 1.0f - 2.0f / (exp(2.0f * clamped) + 1.0f);
    return std::copysign(magnitude > 0.625f ? large : small, x);
}

// sin x for |x| <= 8192 (the engines pass 2π times a phase in 0..1): x less the nearest
// multiple kπ, with π split in three so the reduction is exact, then (-1)^k sin of the rest.
inline float sin(float x) noexcept
{
    constexpr float kInversePi = 0.318309886183790672f;
    constexpr float kPi1 = 3.140625f;
    constexpr float kPi2 = 9.67502593994140625e-4f;
    constexpr float kPi3 = 1.509957990978376432e-7f;
    const float k = detail::roundToInteger(x * kInversePi);
    const float r = ((x - k * kPi1) - k * kPi2) - k * kPi3;
    const float s = detail::sinKernel(r);
    // k odd, in floats only (NaN must not reach an integer conversion).
    const bool odd = k - 2.0f * detail::roundToInteger(0.5f * k) != 0.0f;
    return odd ? -s : s;
}

// tan x for |x| < π/2 less a hair (the filters' prewarped corners): the kernel below π/4,
// 1 / tan(π/2 - |x|) above, with the sign of x.
inline float tan(float x) noexcept
{
    constexpr float kHalfPi1 = 1.5703125f;
    constexpr float kHalfPi2 = 4.837512969970703125e-4f;
    constexpr float kHalfPi3 = 7.549789954891882e-8f;
    constexpr float kQuarterPi = 0.785398163397448310f;
    const float magnitude = std::fabs(x);
    const bool folded = magnitude > kQuarterPi;
    const float r = folded ? ((kHalfPi1 - magnitude) + kHalfPi2) + kHalfPi3 : magnitude;
    const float t = detail::tanKernel(r);
    return std::copysign(folded ? 1.0f / t : t, x);
}
} // namespace quorvane::math
