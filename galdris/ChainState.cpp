/*
 * Plays a mono chain in sub-blocks of at most maxBlock samples: input gain, amp, level match,
 * cabinet, then the dry mix and output gain. pickUp takes over new models at the start of process
 * and in reset, so a model stays the same through a whole call. `work` carries the signal from
 * stage to stage, and runGroup swaps it with `alt` after each model. prepare has to run first
 * because process writes into the buffers it sizes.
 */
#include "galdris/ChainState.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
// Maps 0..1 to -12..+12 dB, so 0.5 gives a gain of 1.
float levelFromKnob(float v) { return std::pow(10.0f, (24.0f * v - 12.0f) / 20.0f); }
bool finite(float v) { return std::isfinite(v); }

int nearest(double x) { return static_cast<int>(std::lround(x)); }
} // namespace

float captureLevelGain(const Model* model) noexcept
{
    if (model == nullptr || ! model->info().hasLoudness)
        return 1.0f;
    // A capture at -12 dB gets -6 dB, a gain of about 0.5.
    return static_cast<float>(std::pow(10.0, (-18.0 - model->info().loudnessDb) / 20.0));
}

void ChainState::prepare(const BlockSpec& spec)
{
    sampleRate = spec.sampleRate;
    // The fallback also keeps process moving: a sub-block of 0 samples would never advance its
    // loop.
    maxBlock = spec.maxBlock < 1 ? 4096 : spec.maxBlock;
    for (auto* s : { &inputGain, &outputGain, &mixSmooth, &levelMatch })
        s->setTime(sampleRate, 0.02);

    const auto size = static_cast<size_t>(maxBlock);
    for (auto* v : { &dry, &work, &alt, &detector, &ampFadeBuf })
        v->assign(size, 0.0f);
    bypassRing.assign(kBypassRingSize, 0.0f);
    ringWrite = ringBlockStart = 0;
    fadeLen = std::max(1, nearest(0.1 * sampleRate));
    xfadeLen = std::max(1, nearest(0.01 * sampleRate));

    // Models are prepared before reset, whose pickUp makes them active.
    for (auto* group : { &amp, &cabinet })
        if (auto* model = group->current.load())
            model->prepare(sampleRate, maxBlock);
    reset();
}

void ChainState::reset()
{
    running = false;
    // The groups come first, because levelMatchTarget below reads the amp's activeGain.
    pickUp(amp);
    pickUp(cabinet);
    cabState = cabon;
    cabFade = cabon ? 1.0f : 0.0f;
    ampState = ampon;
    ampFade = ampon ? 1.0f : 0.0f;
    // The smoothers jump to their targets, so nothing glides in from earlier settings.
    inputGain.value = levelFromKnob(input);
    outputGain.value = levelFromKnob(output);
    mixSmooth.value = mix;
    levelMatch.value = levelMatchTarget();
    for (auto* v : { &dry, &work, &alt, &detector })
        std::fill(v->begin(), v->end(), 0.0f);
}

bool ChainState::pickUp(ModelGroup& group) noexcept
{
    Model* p = group.current.load();
    if (p == group.active && ! group.fading)
        return false;

    // Reserve p: publish it in `reading`, then make sure `current` still holds it, so the
    // message thread either sees it in use or we see its replacement.
    if (p != nullptr)
    {
        // The number of tries is bounded so the audio thread can't spin here. If `current` keeps
        // changing, the old model plays on and the next block tries again.
        bool agreed = false;
        for (int tries = 0; tries < 4 && ! agreed; ++tries)
        {
            group.reading.exchange(p);
            Model* again = group.current.load();
            agreed = again == p;
            p = again;
            // An emptied slot needs no reservation; the null is adopted below.
            if (p == nullptr)
                break;
        }
        if (! agreed && p != nullptr)
        {
            group.reading.exchange(nullptr);
            return false;
        }
    }

    // `playing` takes the model before `reading` lets go of it, so it is marked as in use
    // throughout.
    group.playing.exchange(p);
    group.active = p;
    group.activeGain = captureLevelGain(p);
    group.next = nullptr;
    group.fading = false;
    group.incoming.exchange(nullptr);
    group.reading.exchange(nullptr);
    return true;
}

float ChainState::levelMatchTarget() const noexcept
{
    return normalise ? amp.activeGain : 1.0f;
}

void ChainState::runGroup(ModelGroup& group, int m) noexcept
{
    // With no model the signal is copied, so the swap below still leaves it in `work`. Swapping
    // the vectors moves no samples.
    if (group.active != nullptr)
        group.active->process(work.data(), alt.data(), m);
    else
        std::copy_n(work.data(), m, alt.data());
    std::swap(work, alt);
}

void ChainState::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    bool adopted = pickUp(amp);
    // pickUp stands left of the || so that the cabinet is still picked up when the amp has already
    // changed.
    adopted = pickUp(cabinet) || adopted;
    if (adopted)
    {
        // Jumps to the targets so that a new model doesn't start under the level match of the old
        // one.
        inputGain.value = levelFromKnob(input);
        outputGain.value = levelFromKnob(output);
        mixSmooth.value = mix;
        levelMatch.value = levelMatchTarget();
    }
    // Switches adopt at once in this form.
    cabState = cabon;
    cabFade = cabon ? 1.0f : 0.0f;
    ampState = ampon;
    ampFade = ampon ? 1.0f : 0.0f;

    const float inputTarget = levelFromKnob(input);
    const float outputTarget = levelFromKnob(output);
    const float lmTarget = levelMatchTarget();
    // Read once, so every sub-block of this call uses the same delay.
    const int bypass = bypassRing.empty() ? 0 : std::clamp(ampBypassDelay.load(std::memory_order_relaxed), 0, kMaxBypassDelay);

    for (int offset = 0; offset < n;)
    {
        const int m = std::min(n - offset, maxBlock);
        for (int i = 0; i < m; ++i)
        {
            // `dry` is taken before the input gain. Copying the input here also lets the outputs
            // share its buffers.
            dry[static_cast<size_t>(i)] = (inL[offset + i] + inR[offset + i]) * 0.5f;
            work[static_cast<size_t>(i)] = inputGain.step(inputTarget) * dry[static_cast<size_t>(i)];
            detector[static_cast<size_t>(i)] = std::abs(work[static_cast<size_t>(i)]) * detectorScale;
        }
        if (! bypassRing.empty())
        {
            // The ring is filled before the amp changes `work`, and also while the amp is on, so
            // switching it off finds earlier samples ready.
            ringBlockStart = ringWrite;
            for (int i = 0; i < m; ++i)
            {
                bypassRing[static_cast<size_t>(ringWrite)] = work[static_cast<size_t>(i)];
                ringWrite = (ringWrite + 1) & (kBypassRingSize - 1);
            }
        }

        if (ampState && amp.active != nullptr)
        {
            runGroup(amp, m);
            for (int i = 0; i < m; ++i)
                work[static_cast<size_t>(i)] *= levelMatch.step(lmTarget);
            std::fill_n(ampFadeBuf.begin(), m, 1.0f);
        }
        else
        {
            // The mask wraps negative positions too: start 10 with a delay of 64 reads index -54 &
            // 8191 = 8138. An amp that is on but has no model passes the signal undelayed.
            if (! ampState && bypass > 0)
                for (int i = 0; i < m; ++i)
                    work[static_cast<size_t>(i)] =
                        bypassRing[static_cast<size_t>((ringBlockStart - bypass + i) & (kBypassRingSize - 1))];
            std::fill_n(ampFadeBuf.begin(), m, 0.0f);
        }
        if (cabState && cabinet.active != nullptr)
            runGroup(cabinet, m);

        for (int i = 0; i < m; ++i)
        {
            const float w = mixSmooth.step(mix);
            const float y = ((1.0f - w) * dry[static_cast<size_t>(i)] + w * work[static_cast<size_t>(i)])
                          * outputGain.step(outputTarget);
            outL[offset + i] = y;
            outR[offset + i] = y;
        }
        offset += m;
    }
    running = true;
    guardNonFinite();
}

int ChainState::pendingChangeSamples() const noexcept
{
    return 0; // changes are adopted at the start of the block
}

// Leaves the dB value unwritten.
int ChainState::swapLoudnessChange(float*) noexcept
{
    return 0; // no warm-up, nothing measured
}

// A one-pole smoother feeds on its own last value, so a single NaN would stay in it for good. Each
// bad value is replaced by its target.
void ChainState::guardNonFinite() noexcept
{
    if (! finite(inputGain.value))
        inputGain.value = levelFromKnob(input);
    if (! finite(outputGain.value))
        outputGain.value = levelFromKnob(output);
    if (! finite(mixSmooth.value))
        mixSmooth.value = mix;
    // The group gains are repaired before the level match, whose target is read from one of them.
    for (auto* group : { &amp, &cabinet })
    {
        if (! finite(group->activeGain))
            group->activeGain = 1.0f;
        if (! finite(group->nextGain))
            group->nextGain = 1.0f;
    }
    if (! finite(levelMatch.value))
        levelMatch.value = levelMatchTarget();
}
} // namespace galdris
