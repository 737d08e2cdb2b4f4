/*
 * A dry mono sample goes in and a delayed, slightly detuned and re-levelled copy comes out, with
 * the deviations drawn anew for each detected note. For every sample the random walks advance, the
 * sample enters a ring, and a high-passed envelope pair looks for an onset. An onset draws delay,
 * pitch and level from the current player values, then either hands over to the second read head
 * through a short fade or retunes the sounding one. The random streams, envelopes, heads and ring
 * persist between samples, and the ring must be sized for the rate before any sample is processed.
 */
#include "galdris/dsp/DualRig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace galdris
{
namespace
{
// Two straight slopes that meet at mid, so a walk at rest gives mid even where the two sides
// differ in width. With 4, 8 and 30 and full Auto, a deviation of 0.5 gives 8 + 0.5 x 22 = 19, and
// -0.5 gives 8 - 0.5 x 4 = 6.
struct Range
{
    float min, mid, max;
};

// The player's ranges of time, feel, tune, attack, hand and pickup, in walk order 1 to 6.
constexpr Range kRanges[6] = {
    { 4.0f, 8.0f, 30.0f }, { 0.0f, 4.0f, 20.0f }, { 0.0f, 5.0f, 20.0f },
    { 0.0f, 1.2f, 6.0f },  { -12.0f, 0.0f, 12.0f }, { -1.0f, 0.0f, 1.0f },
};

constexpr std::uint32_t kGoldenRatio = 2654435769u;

float followerCoefficient(float seconds, float rate) { return std::exp(-1.0f / (seconds * rate)); }

// ((x >> 8) + 0.5) x 2^-bits, in (0, 1) for bits 24 and (0, 2) for 23.
double fraction(std::uint32_t x, double scale) { return (static_cast<double>(x >> 8) + 0.5) * scale; }
} // namespace

// The smoothstep has zero slope at both ends, so consecutive segments join without a kink. It
// needs len of at least 1, which the default and renew both keep.
float DualRig::DriftWalk::value() const noexcept
{
    const float s = static_cast<float>(pos) / static_cast<float>(len);
    return from + (to - from) * (3.0f - 2.0f * s) * s * s;
}

DualRig::DualRig()
{
    prepare(48000.0);
}

// A xorshift step. Zero maps to zero, so a stream that reached it would stay there; reset
// therefore replaces a zero start for stream B with 1.
std::uint32_t DualRig::step(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

float DualRig::uniform(std::uint32_t x) noexcept
{
    return static_cast<float>(fraction(x, 0x1p-23) - 1.0);
}

// Box-Muller with only the cosine half used, so each call consumes two steps of gaussState. The
// half added in fraction keeps u1 above 0 and the logarithm finite.
float DualRig::gaussian() noexcept
{
    const std::uint32_t x1 = step(gaussState);
    const std::uint32_t x2 = step(x1);
    gaussState = x2;
    const double u1 = fraction(x1, 0x1p-24);
    const double u2 = fraction(x2, 0x1p-24);
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

// Starts the next segment at the value just reached, so the walk stays continuous. Each renewal
// takes two numbers from the stream, first the target and then the length; swapping them would
// change the player that a seed gives. A u01 of 0.5 between 2 and 6 s makes a segment of 4 s,
// 192000 samples at 48 kHz.
void DualRig::renew(DriftWalk& walk, std::uint32_t& stream) noexcept
{
    walk.from = walk.value();
    stream = step(stream);
    walk.to = uniform(stream);
    walk.pos = 0;
    stream = step(stream);
    const float u01 = uniform(stream) * 0.5f + 0.5f;
    const float seconds = u01 * (walk.maxSeconds - walk.minSeconds) + walk.minSeconds;
    walk.len = std::max(1, static_cast<int>(seconds * sampleRate));
}

void DualRig::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    // These are the shares of the old envelope kept per sample, so a longer time gives a value
    // closer to 1. The slow pair lags behind the fast one, and that gap is what marks an onset.
    fastAttack = followerCoefficient(0.0003f, sampleRate);
    fastRelease = followerCoefficient(0.008f, sampleRate);
    slowAttack = followerCoefficient(0.015f, sampleRate);
    slowRelease = followerCoefficient(0.120f, sampleRate);
    onsetFloor = std::pow(10.0f, -50.0f / 20.0f);

    const double w = 2.0 * std::numbers::pi * 2000.0 / rate;
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / 1.4142137;
    const double a0 = 1.0 + alpha;
    hb0 = static_cast<float>((1.0 + cosw) / 2.0 / a0);
    hb1 = static_cast<float>(-(1.0 + cosw) / a0);
    hb2 = hb0;
    ha1 = static_cast<float>(-2.0 * cosw / a0);
    ha2 = static_cast<float>((1.0 - alpha) / a0);
    hz1 = hz2 = 0.0f;

    rateCoef = 1.0f - std::exp(-1.0f / (0.03f * sampleRate));

    static constexpr double pairs[8][2] = {
        { 0.13448706, 0.83677435 }, { 0.90592456, 5.5296955 }, { 0.42405823, 1.8901181 },
        { 0.18410519, 5.7736835 },  { 0.91384697, 3.5345159 }, { 0.5078957, 3.945544 },
        { 0.51706934, 1.7520955 },  { 0.8473275, 1.7496207 },
    };
    // The same formula as in gaussian, except that the second number is already the angle. The
    // rows thus start from fixed values and the first notes have a full sum to draw on.
    for (size_t k = 0; k < pinkRows.size(); ++k)
        pinkRows[k] = static_cast<float>(std::sqrt(-2.0 * std::log(pairs[k][0])) * std::cos(pairs[k][1]));

    // Above 204.8 kHz the 80 ms a head may read behind no longer fits the smallest ring.
    const auto needed = static_cast<std::uint64_t>(0.08 * rate + 4.0);
    // The power of two lets an AND with ringMask wrap indices, negative ones included. At 48 kHz
    // 3844 samples are needed and the minimum of 16384 wins; at 384 kHz 30724 are needed and 32768
    // are taken.
    const auto size = std::max<std::uint64_t>(kMinRingSize, std::bit_ceil(needed));
    ring.assign(static_cast<size_t>(size), 0.0f);
    ringMask = static_cast<std::int64_t>(size) - 1;

    // Restarted here and not in reset, so a reset alone carries on with the Gaussian sequence and
    // keeps the pink rows.
    gaussState = 1195979911u;
    reset();
}

void DualRig::reset()
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    clearDetector();
    noteCount = 0;

    auto seedWalks = [this](std::uint32_t stream, size_t first, size_t last)
    {
        for (size_t w = first; w <= last; ++w)
        {
            auto& walk = walks[w];
            walk = DriftWalk {};
            walk.minSeconds = w == 0 ? 1.5f : 2.0f;
            walk.maxSeconds = w == 0 ? 4.0f : 6.0f;
            renew(walk, stream);
        }
        return stream;
    };
    streamA = seedWalks(seed, 0, 4);
    std::uint32_t b = seed ^ kGoldenRatio;
    streamB = seedWalks(b == 0 ? 1u : b, 5, 6);

    timeSmoothing = false;
    // The walks must be seeded before this, because with Auto on drift reads them.
    smoothedTime = drift().time;

    const float t = drift().time;
    heads[0] = ReadHead { -(t * 0.001f * sampleRate), 1.0f, 1.0f, 1.0f };
    heads[1] = heads[0];
    current = 0;
    xfadeLen = 1;
    xfadeLeft = 0;
    effectiveTime = smoothedTime;
    updateHandPickup();
}

void DualRig::clearDetector() noexcept
{
    hz1 = hz2 = 0.0f;
    fastEnv = slowEnv = 0.0f;
    retrigger = 0;
    levelHistory.fill(0.0f);
}

// With Auto on, the walks replace the six settings altogether instead of being added to them. Walk
// 0 is shared by all six values, so they tend to move together. If walk 0 and the time walk both
// stand at 0.4, d is 0.2 + 0.3 = 0.5, and an autoAmount of 0.5 gives 8 + 0.5 x 0.5 x 22 = 13.5 ms.
DualRig::Drift DualRig::drift() const noexcept
{
    if (autoAmount <= 0.0f)
        return { time, feel, tune, attack, autoAmount, hand, pickup };
    const float g = walks[0].value();
    float q[6];
    for (size_t k = 0; k < 6; ++k)
    {
        const float d = std::clamp(0.5f * walks[k + 1].value() + 0.75f * g, -1.0f, 1.0f);
        const Range& r = kRanges[k];
        q[k] = d >= 0.0f ? r.mid + d * autoAmount * (r.max - r.mid) : r.mid + d * autoAmount * (r.mid - r.min);
    }
    return { q[0], q[1], q[2], q[3], autoAmount, q[4], q[5] };
}

// Walks that share a stream renew in index order, which settles who gets which numbers when two
// end on the same sample.
void DualRig::advanceWalks() noexcept
{
    for (size_t w = 0; w <= 4; ++w)
        if (++walks[w].pos >= walks[w].len)
            renew(walks[w], streamA);
    const bool ended5 = ++walks[5].pos >= walks[5].len;
    const bool ended6 = ++walks[6].pos >= walks[6].len;
    if (ended5)
        renew(walks[5], streamB);
    if (ended6)
        renew(walks[6], streamB);
}

// Reads one sample by cubic interpolation and then moves the head. A delay of -384.25 splits into
// -385 and a fraction of 0.75, which lies between the samples 385 and 384 behind the write
// position. Only heads that are read move on.
float DualRig::read(ReadHead& head, float weight) noexcept
{
    // The integer part in 64 bits, the fraction from the delay alone: a float sum with
    // writePos would lose the fraction after a few minutes.
    const float whole = std::floor(head.delay);
    const float f = head.delay - whole;
    const std::int64_t i = writePos + static_cast<std::int64_t>(whole);
    const float sm1 = ring[static_cast<size_t>((i - 1) & ringMask)];
    const float s0 = ring[static_cast<size_t>(i & ringMask)];
    const float s1 = ring[static_cast<size_t>((i + 1) & ringMask)];
    const float s2 = ring[static_cast<size_t>((i + 2) & ringMask)];
    const float c0 = s0;
    const float c1 = 0.5f * (s1 - sm1);
    const float c2 = sm1 - 2.5f * s0 + 2.0f * s1 - 0.5f * s2;
    const float c3 = 1.5f * (s0 - s1) + 0.5f * (s2 - sm1);
    const float y = (((c3 * f + c2) * f + c1) * f + c0) * weight * head.gain;

    // It neither speeds up closer than 3 ms nor falls back beyond 78 ms.
    float t = head.target;
    if (t > 1.0f && -head.delay < 0.003f * sampleRate)
        t = 1.0f;
    else if (t < 1.0f && -head.delay > 0.078f * sampleRate)
        t = 1.0f;
    head.rate += (t - head.rate) * rateCoef;
    // A rate of 1 keeps the distance; at 1.01 the head gains one sample on the write position
    // every 100 samples, which raises the pitch.
    head.delay += head.rate - 1.0f;
    // The rate glides over about 30 ms, so a head can coast past the 3 and 78 ms marks. This hard
    // limit keeps it behind the newest samples and within the span the ring was sized for.
    head.delay = std::clamp(head.delay, -0.08f * sampleRate, -0.001f * sampleRate);
    return y;
}

float DualRig::process(float x) noexcept
{
    advanceWalks();
    ring[static_cast<size_t>(writePos & ringMask)] = x;

    const float h = hb0 * x + hz1;
    hz1 = hb1 * x - ha1 * h + hz2;
    hz2 = hb2 * x - ha2 * h;
    const float a = std::abs(h);
    fastEnv = (fastEnv - a) * (a > fastEnv ? fastAttack : fastRelease) + a;
    slowEnv = (slowEnv - fastEnv) * (fastEnv > slowEnv ? slowAttack : slowRelease) + fastEnv;
    levelHistory[static_cast<size_t>(writePos & (kHistorySize - 1))] = fastEnv;

    // After an onset the detector rests for 60 ms, 2880 samples at 48 kHz. As a head fade lasts at
    // most 4 ms, it has ended before the next note can start another.
    if (retrigger < 1)
    {
        if (fastEnv > 1.5f * slowEnv && fastEnv > onsetFloor)
        {
            retrigger = static_cast<int>(60.0f * 0.001f * sampleRate);
            startNote();
        }
    }
    else
        --retrigger;

    float y = 0.0f;
    if (xfadeLeft > 0)
    {
        const float other = static_cast<float>(xfadeLeft) / static_cast<float>(xfadeLen);
        y += read(heads[static_cast<size_t>(current)], 1.0f - other);
        y += read(heads[static_cast<size_t>(current ^ 1)], other);
        --xfadeLeft;
    }
    else
        y += read(heads[static_cast<size_t>(current)], 1.0f);
    ++writePos;
    return y;
}

void DualRig::startNote() noexcept
{
    ++noteCount;
    // Voss-McCartney: row k changes every 2^k notes.
    const std::uint32_t low = noteCount & 0x7Fu;
    // The number of trailing zero bits picks the row: note 5 renews row 0, note 6 row 1, note 8
    // row 3 and note 128 row 7. Slow rows carry over between notes, so neighbouring delays are
    // related.
    const int k = low == 0 ? 7 : std::countr_zero(low);
    pinkRows[static_cast<size_t>(k)] = gaussian();
    float pink = 0.0f;
    for (float row : pinkRows)
        pink += row;

    const Drift v = drift();
    const float hi = std::max(std::min(v.time + 2.5f * v.feel, 45.0f), 4.0f);
    // Dividing by the root of 8 brings the sum of eight unit-variance rows back to unit spread.
    // With Time 8 and Feel 4, a sum of 5.66 gives 2 x 4 + 8 = 16 ms, under the upper limit of 18.
    const float delayMs = std::clamp(pink / std::sqrt(8.0f) * v.feel + v.time, 4.0f, hi);

    const float limit = v.tune <= 14.0f ? 12.0f : (v.tune - 14.0f) * 6.0f + 12.0f;
    const float cents = std::clamp(gaussian() * v.tune, -limit, limit);
    const float dB = std::clamp(gaussian() * v.attack, -18.0f, 18.0f);

    // How long the present note has been sounding, so the new read starts before its attack.
    const float base = std::min(fastEnv, slowEnv);
    const float threshold = base + 0.2f * (fastEnv - base);
    int age = 0;
    while (age < kHistorySize - 1
           && levelHistory[static_cast<size_t>((writePos - age) & (kHistorySize - 1))] > threshold)
        ++age;

    const float pad = 0.0003f * sampleRate;
    const float need = std::max(static_cast<float>(age) + pad + 0.001f * sampleRate, delayMs * 0.001f * sampleRate);
    ReadHead& present = heads[static_cast<size_t>(current)];
    // The samples left before either head reaches the note's attack. With an age of 40 and both
    // heads 384 behind at 48 kHz, 384 - 40 - 14.4 leaves 329.6, so the fade gets its full 192
    // samples. Below 0.5 ms the present head stays and only its pitch target and gain change.
    const float room = std::min(need, -present.delay) - static_cast<float>(age) - pad;

    const float ratio = std::exp2(cents / 1200.0f);
    const float gain = std::pow(10.0f, dB / 20.0f);
    if (room < 0.0005f * sampleRate)
        present.target = ratio;
    else
    {
        const int len = std::max(1, static_cast<int>(std::min(0.004f * sampleRate, room)));
        xfadeLen = xfadeLeft = len;
        current ^= 1;
        heads[static_cast<size_t>(current)] = ReadHead { -need, 1.0f, ratio, heads[static_cast<size_t>(current)].gain };
    }
    // By now current is the head that plays the new note, so after a switch the outgoing head
    // keeps its old level through the fade.
    heads[static_cast<size_t>(current)].gain = gain;
}

void DualRig::updateHandPickup() noexcept
{
    const auto d = drift();
    handValue = std::clamp(d.hand, -12.0f, 12.0f);
    pickupValue = std::clamp(d.pickup, -1.0f, 1.0f);
}

void DualRig::updateEffectiveTime(int n) noexcept
{
    if (autoAmount > 0.0f || timeSmoothing)
    {
        const float target = drift().time;
        // Scaling the exponent by n makes the glide independent of the block size; 480 samples at
        // 48 kHz cover about 4 % of the distance. After Auto is turned off the glide goes on until
        // it is within 0.01 ms of the setting.
        const float e = std::exp(-static_cast<float>(std::max(1, n)) / (0.25f * sampleRate));
        smoothedTime += (1.0f - e) * (target - smoothedTime);
        timeSmoothing = true;
        if (autoAmount <= 0.0f && std::abs(target - smoothedTime) < 0.01f)
        {
            smoothedTime = target;
            timeSmoothing = false;
        }
    }
    else
        smoothedTime = time;
    effectiveTime = smoothedTime;
}

// A broken detector is cleared by itself, which leaves the delay line sounding. A non-finite head
// or output value needs the full reset, which also empties the ring and reseeds the walks.
void DualRig::guardNonFinite() noexcept
{
    if (! std::isfinite(hz1) || ! std::isfinite(hz2) || ! std::isfinite(fastEnv) || ! std::isfinite(slowEnv))
        clearDetector();
    bool headsFinite = true;
    for (const auto& head : heads)
        headsFinite = headsFinite && std::isfinite(head.delay) && std::isfinite(head.rate)
                   && std::isfinite(head.target) && std::isfinite(head.gain);
    if (! headsFinite || ! std::isfinite(handValue) || ! std::isfinite(pickupValue) || ! std::isfinite(effectiveTime))
        reset();
}
} // namespace galdris
