/*
 * Makes the test phrase and does the signal arithmetic for comparing two signals. makeTestSignal
 * builds the phrase from decaying plucked notes, lagDot correlates at one lag, kWeightedCopy
 * weights a whole signal, and bandSummation tells band by band how well two signals add. The
 * filters start from zero in each call, so calls do not depend on each other, except that pluck
 * carries its noise state along in the context.
 */
#include "galdris/dsp/MeasurementSignal.h"

#include "galdris/dsp/KWeighting.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::size_t samplesFor(double seconds, double rate) { return static_cast<std::size_t>(seconds * rate); }

// The audio-cookbook second-order high-pass or low-pass, Q = 1/sqrt 2.
Biquad cookbookPass(double rate, double frequency, bool highPass)
{
    const double w = 2.0 * kPi * frequency / rate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / 1.41421356;
    const double a0 = 1.0 + alpha;
    Biquad q;
    const double edge = highPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
    q.b0 = edge / a0;
    q.b1 = (highPass ? -(1.0 + cw) : 1.0 - cw) / a0;
    q.b2 = edge / a0;
    q.a1 = -2.0 * cw / a0;
    q.a2 = (1.0 - alpha) / a0;
    return q;
}

struct BandPair
{
    Biquad high, low;
    double process(double x) noexcept { return low.process(high.process(x)); }
};
} // namespace

// A plucked string made by a noise-filled loop one period long: at 48 kHz, 110 Hz gives 436
// samples, so the pitch is rounded to whole samples. Notes are added to out, which grows when
// needed, so they may overlap.
void pluck(PluckContext& context, std::vector<float>& out, std::size_t start, double frequency, double seconds,
           float amplitude)
{
    const auto n = static_cast<std::size_t>(std::max(2L, std::lround(context.sampleRate / frequency)));
    std::vector<float> table(n);
    for (auto& value : table)
    {
        context.state = context.state * 1664525u + 1013904223u;
        value = static_cast<float>(static_cast<double>((context.state >> 8) % 65536u) * (1.0 / 32768.0) - 1.0);
    }
    const auto count = samplesFor(seconds, context.sampleRate);
    if (out.size() < start + count)
        out.resize(start + count, 0.0f);
    std::size_t p = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float s = table[p];
        const std::size_t next = p + 1 == n ? 0 : p + 1;
        // Averaging with the next sample dulls the tone, and twice 0.498 is 0.996, so the loop's
        // peak shrinks by at least 0.4 % a round and the note dies away.
        table[p] = (s + table[next]) * 0.498f;
        out[start + i] += s * amplitude;
        p = next;
    }
}

void makeTestSignal(std::vector<float>& out, double sampleRate)
{
    static constexpr double strings[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    out.clear();
    // The seed is fixed, so the phrase is the same on each call at a given rate.
    PluckContext context { sampleRate, 20260924u };
    std::size_t t = samplesFor(0.05, sampleRate);
    for (const double f : strings)
    {
        pluck(context, out, t, f, 0.3, 0.3f);
        t += samplesFor(0.22, sampleRate);
    }
    // All six strings start together here, at about 1.37 s, and at 0.12 each their sum stays
    // within 0.72. The phrase ends at about 2.02 s, 0.05 s after the chord.
    for (const double f : strings)
        pluck(context, out, t, f, 0.6, 0.12f);
    out.resize(t + samplesFor(0.65, sampleRate), 0.0f);
}

double lagDot(const LagDotContext& context, int lag)
{
    // Only the k whose b index k + lag lies inside b contribute.
    const auto bSize = static_cast<std::int64_t>(context.b.size());
    // A negative lag moves the start up: with lag -20, k begins no lower than 20. An empty range
    // gives 0.
    const auto first = std::max<std::int64_t>(static_cast<std::int64_t>(context.start), -static_cast<std::int64_t>(lag));
    const auto last = std::min<std::int64_t>({ static_cast<std::int64_t>(context.end),
                                               static_cast<std::int64_t>(context.a.size()), bSize - lag });
    double sum = 0.0;
    for (auto k = first; k < last; ++k)
        sum += static_cast<double>(context.a[static_cast<std::size_t>(k)])
             * static_cast<double>(context.b[static_cast<std::size_t>(k + lag)]);
    return sum;
}

std::vector<float>& kWeightedCopy(std::vector<float>& out, const std::vector<float>& in, double sampleRate)
{
    Biquad shelf, highPass;
    kWeighting(sampleRate, shelf, highPass);
    shelf.clear();
    highPass.clear();
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const auto stage1 = static_cast<float>(shelf.process(static_cast<double>(in[i])));
        out[i] = static_cast<float>(highPass.process(static_cast<double>(stage1)));
    }
    return out;
}

// Each result is the power of the sum over the sum of the powers, in dB: two equal signals give
// about +3 dB, unrelated ones about 0, cancelling ones far less.
void bandSummation(BandValues& out, const std::vector<float>& a, const std::vector<float>& b, int lag, float gain,
                   std::size_t skip, std::size_t count, double sampleRate)
{
    static constexpr double edges[4][2] = { { 60.0, 150.0 }, { 150.0, 400.0 }, { 400.0, 1500.0 }, { 1500.0, 6000.0 } };
    const auto bSize = static_cast<std::int64_t>(b.size());
    for (std::size_t band = 0; band < 4; ++band)
    {
        BandPair pair { cookbookPass(sampleRate, edges[band][0], true), cookbookPass(sampleRate, edges[band][1], false) };
        BandPair fa = pair, fb = pair, fs = pair;
        double pa = 0.0, pb = 0.0, ps = 0.0;
        for (std::size_t k = 0; k < count; ++k)
        {
            const double x = k < a.size() ? static_cast<double>(a[k]) : 0.0;
            const auto j = static_cast<std::int64_t>(k) + lag;
            const double y = j >= 0 && j < bSize ? static_cast<double>(gain) * static_cast<double>(b[static_cast<std::size_t>(j)]) : 0.0;
            const double ya = fa.process(x), yb = fb.process(y), ys = fs.process(x + y);
            // The filters run from sample 0 so that their start-up is largely over when counting
            // begins; count is the end index, not the number of samples summed.
            if (k >= skip)
            {
                pa += ya * ya;
                pb += yb * yb;
                ps += ys * ys;
            }
        }
        // The 1e-20 terms make a silent band read 0 dB instead of dividing by zero.
        out[band] = static_cast<float>(10.0 * std::log10((ps + 1e-20) / (pa + pb + 1e-20)));
    }
}
} // namespace galdris
