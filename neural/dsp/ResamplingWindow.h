#pragma once

namespace neural
{
// The modified Bessel function of order 0, I0(x), by its power series: term_k =
// term_(k-1) * (x / 2k)^2 for k = 1..63, stopping once a term falls below 1e-17 of the sum.
// The Kaiser windows of the resampler and of the anti-aliasing FIRs share it.
inline double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}
} // namespace neural
