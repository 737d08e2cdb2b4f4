/*
 * Plays a stereo input as one mono chain: input gain, amp model, cabinet model, gate, dry/wet mix
 * and output gain, with the same result on both outputs. At the start of a process() call,
 * pickUp() compares each group's current model with the one playing; a changed model runs unheard
 * for a warm-up and is then cross-faded in. The stages read work, write alt and swap the two.
 * prepare() must come first, as it sizes the buffers and sets the fade lengths.
 */
#include "galdris/dsp/ChainState.h"

#include "galdris/dsp/GainMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace galdris
{
namespace
{
size_t at(int i) { return static_cast<size_t>(i); }

// A null model passes its input through unchanged, so an empty slot needs no special case.
void process(Model* model, const float* in, float* out, int m) noexcept
{
    if (model != nullptr)
        model->process(in, out, m);
    else
        std::copy_n(in, m, out);
}
} // namespace

// Linear gain that brings the model's stated loudness to -18 dB: -24 dB needs +6 dB, about 2.0.
// Without a model or a stated loudness it is 1.
float captureLevelGain(const Model* model) noexcept
{
    if (model == nullptr || ! model->info().hasLoudness)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, (-18.0 - model->info().loudnessDb) / 20.0));
}

void ChainState::prepare(const BlockSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlock = spec.maxBlock < 1 ? 4096 : spec.maxBlock;
    for (auto* s : { &inputGain, &outputGain, &mixSmooth, &levelMatch })
        s->setTime(sampleRate, 0.02);

    for (auto* v : { &dry, &work, &alt, &spare, &cabOld, &cabNew, &detector, &ampFadeBuf })
        v->assign(at(maxBlock), 0.0f);
    // A power of two lets ringMask wrap an index with one AND. The size holds a full block plus
    // the longest bypass delay, so writing a block leaves the older samples that delayed reads
    // need.
    const auto ringSize = std::bit_ceil(static_cast<unsigned>(maxBlock) + kMaxBypassDelay + 1u);
    bypassRing.assign(ringSize, 0.0f);
    ringMask = static_cast<int>(ringSize) - 1;
    ringWrite = ringBlockStart = 0;

    // At 48 kHz the warm-up takes 4800 samples and the cross-fade 480. The minimum of 1 keeps
    // divisions by xfadeLen valid.
    fadeLen = std::max(1, nearest(0.1 * sampleRate));
    xfadeLen = std::max(1, nearest(0.01 * sampleRate));

    for (auto* group : { &amp, &cabinet })
    {
        group->oldWeighting.prepare(sampleRate);
        group->newWeighting.prepare(sampleRate);
        group->powerFresh = false;
        if (auto* model = group->current.load())
            model->prepare(sampleRate, maxBlock);
    }
    reset();
}

// With running false, the next process() call also takes a changed model without a fade. Models
// are picked up before the smoothers snap, because the level-match target reads the amp's
// activeGain.
void ChainState::reset()
{
    running = false;
    pickUp(amp, true);
    pickUp(cabinet, true);
    adoptSwitches();
    snapSmoothers();
    for (auto* v : { &dry, &work, &alt, &detector })
        std::fill(v->begin(), v->end(), 0.0f);
    noiseGate.reset(gate, sampleRate);
}

void ChainState::adoptSwitches() noexcept
{
    cabState = cabon;
    cabFade = cabon ? 1.0f : 0.0f;
    cabHold = 0;
    ampState = ampon;
    ampFade = ampon ? 1.0f : 0.0f;
    ampHold = 0;
}

void ChainState::snapSmoothers() noexcept
{
    inputGain.value = levelFromKnob(input);
    outputGain.value = levelFromKnob(output);
    mixSmooth.value = mix;
    levelMatch.value = levelMatchTarget();
}

float ChainState::levelMatchTarget() const noexcept
{
    return normalise ? amp.activeGain : 1.0f;
}

// Announces p in reading, then looks at current again: if it still holds p, the reservation
// stands. Otherwise p becomes the newer model, which the caller sees too, and the loop retries.
// Four tries bound the time spent here; after a failure pickUp() tries again at the next call.
bool ChainState::reserve(ModelGroup& group, Model*& p) noexcept
{
    for (int tries = 0; tries < 4; ++tries)
    {
        if (p == nullptr)
            return true; // nothing to protect
        group.reading.exchange(p);
        Model* again = group.current.load();
        if (again == p)
            return true;
        p = again;
    }
    group.reading.exchange(nullptr);
    return false;
}

void ChainState::finishFade(ModelGroup& group) noexcept
{
    // Published as playing before `incoming` lets go, so it is never unguarded.
    group.playing.exchange(group.next);
    group.incoming.exchange(nullptr);
    group.active = group.next;
    group.activeGain = group.nextGain;
    group.next = nullptr;
    group.fading = false;
    // In the fade the new amp was scaled by nextGain while levelMatch followed the old one.
    // Jumping to the new gain here continues that level; a glide would bend it after the fade.
    if (&group == &amp)
        levelMatch.value = levelMatchTarget();
}

// Returns true when a model was taken over at once, which tells process() to snap the smoothers;
// starting a fade returns false. A newer model arriving during the warm-up replaces next and
// restarts at 0, which is inaudible because next has not been heard yet.
bool ChainState::pickUp(ModelGroup& group, bool instant) noexcept
{
    Model* p = group.current.load();
    if (! group.fading)
    {
        if (p == group.active)
            return false;
    }
    else if (p == group.next)
    {
        if (! instant)
            return false;
        finishFade(group);
        return true;
    }
    else if (group.fadePos >= fadeLen && ! instant)
        return false; // a newer model waits for the cross-fade to end

    if (! reserve(group, p))
        return false;

    // The change was undone during the warm-up, or reserve() moved p back to the active model:
    // drop the fade.
    if (p == group.active)
    {
        group.next = nullptr;
        group.fading = false;
        group.incoming.exchange(nullptr);
        group.reading.exchange(nullptr);
        return false;
    }
    if (instant)
    {
        group.playing.exchange(p);
        group.active = p;
        group.activeGain = captureLevelGain(p);
        group.next = nullptr;
        group.fading = false;
        group.incoming.exchange(nullptr);
        group.reading.exchange(nullptr);
        return true;
    }
    // incoming names the model before reading lets it go, so it stays announced throughout.
    group.incoming.exchange(p);
    group.reading.exchange(nullptr);
    group.next = p;
    group.nextGain = captureLevelGain(p);
    group.fading = true;
    group.fadePos = 0;
    group.oldWeighting.clear();
    group.newWeighting.clear();
    group.oldPower = group.newPower = 0.0;
    group.powerCount = 0;
    group.powerFresh = true;
    return false;
}

// Runs the group from work into alt and leaves work intact for the caller's bypass blend. With
// fadeLen 4800 and xfadeLen 480, positions 0 to 4800 play the old model, 5040 gives k = 240 and x
// = 0.5, and from 5280 the new model plays alone until the block ends and finishFade() makes it
// active.
void ChainState::runGroup(ModelGroup& group, int m) noexcept
{
    const bool ampGroup = &group == &amp;
    const float lmTarget = levelMatchTarget();
    galdris::process(group.active, work.data(), alt.data(), m);
    if (! group.fading)
    {
        if (ampGroup)
            for (int i = 0; i < m; ++i)
                alt[at(i)] *= levelMatch.step(lmTarget);
        return;
    }

    galdris::process(group.next, work.data(), spare.data(), m);
    const float newGain = ampGroup && normalise ? group.nextGain : 1.0f;
    for (int i = 0; i < m; ++i)
    {
        const float oldSample = alt[at(i)] * (ampGroup ? levelMatch.step(lmTarget) : 1.0f);
        const float newSample = spare[at(i)] * newGain;
        const int k = group.fadePos - fadeLen;
        ++group.fadePos;
        float x = 1.0f;
        if (k < 1)
        {
            // Warm-up: the new model runs unheard while both loudnesses are summed.
            x = 0.0f;
            ++group.powerCount;
            group.oldPower += group.oldWeighting.power(oldSample);
            group.newPower += group.newWeighting.power(newSample);
        }
        else if (k < xfadeLen)
            x = static_cast<float>(k) / static_cast<float>(xfadeLen);
        alt[at(i)] = x == 1.0f ? newSample : oldSample + (newSample - oldSample) * x;
    }
    if (group.fadePos >= fadeLen + xfadeLen)
        finishFade(group);
}

// Moves a switch's fade by one sample. Off ramps down at once; on first counts hold down with the
// fade frozen. From silence, 4800 held samples and a 480-sample ramp reach full level after 5280.
void ChainState::stepSwitch(bool on, float& fade, int& hold) const noexcept
{
    const float step = 1.0f / static_cast<float>(xfadeLen);
    if (! on)
        fade = std::max(0.0f, fade - step);
    else if (hold > 0)
        --hold; // the model warms up before it is heard
    else
        fade = std::min(1.0f, fade + step);
}

void ChainState::ampStage(int m) noexcept
{
    if (ampon && ! ampState)
        ampHold = fadeLen;
    ampState = ampon;
    // The bypass signal is read d samples late from the ring; the clamp keeps d within the delay
    // the ring was sized for.
    const int d = bypassRing.empty()
                    ? 0
                    : std::clamp(ampBypassDelay.load(std::memory_order_relaxed), 0, kMaxBypassDelay);

    if (ampState || ampFade > 0.0f)
    {
        runGroup(amp, m);
        if (ampState && ampFade >= 1.0f)
        {
            std::swap(work, alt);
            std::fill_n(ampFadeBuf.begin(), m, 1.0f);
            return;
        }
        for (int i = 0; i < m; ++i)
        {
            stepSwitch(ampState, ampFade, ampHold);
            const float drySample = d < 1 ? work[at(i)] : bypassSample(i, d);
            if (ampFade < 1.0f)
                alt[at(i)] = drySample + (alt[at(i)] - drySample) * ampFade;
            ampFadeBuf[at(i)] = ampFade;
        }
        std::swap(work, alt);
        return;
    }

    // The amp is off and fully faded out, so the next model can take over without a cross-fade.
    if (amp.fading)
        finishFade(amp);
    if (d > 0)
        for (int i = 0; i < m; ++i)
            work[at(i)] = bypassSample(i, d);
    std::fill_n(ampFadeBuf.begin(), m, 0.0f);
}

void ChainState::cabStage(int m) noexcept
{
    if (cabon && ! cabState)
        cabHold = fadeLen;
    cabState = cabon;
    if (cabinet.active == nullptr && ! cabinet.fading)
        return;

    if (cabState || cabFade > 0.0f)
    {
        runGroup(cabinet, m);
        // When fully on, alt is taken whole. Unlike the amp's, this bypass is the stage's own
        // input without a delay.
        if (! cabState || cabFade < 1.0f)
            for (int i = 0; i < m; ++i)
            {
                stepSwitch(cabState, cabFade, cabHold);
                if (cabFade < 1.0f)
                    alt[at(i)] = work[at(i)] + (alt[at(i)] - work[at(i)]) * cabFade;
            }
        std::swap(work, alt);
    }
    else if (cabinet.fading)
        finishFade(cabinet);
}

// Both switches must be settled at on and both fades at the same position, because runPair()
// blends no bypass signal and derives one x for both groups.
bool ChainState::pairedChange() const noexcept
{
    return amp.fading && cabinet.fading && amp.fadePos == cabinet.fadePos
        && ampon && ampState && ampFade >= 1.0f && ampHold == 0
        && cabon && cabState && cabFade >= 1.0f && cabHold == 0;
}

// Runs old amp into old cabinet and new amp into new cabinet, then fades between the two ends, so
// neither amp is heard through the other's cabinet. Both positions advance together, so both fades
// finish in the same block.
void ChainState::runPair(int m) noexcept
{
    const float lmTarget = levelMatchTarget();
    galdris::process(amp.active, work.data(), alt.data(), m);
    galdris::process(amp.next, work.data(), spare.data(), m);
    const float newGain = normalise ? amp.nextGain : 1.0f;
    for (int i = 0; i < m; ++i)
    {
        alt[at(i)] *= levelMatch.step(lmTarget);
        spare[at(i)] *= newGain;
    }
    galdris::process(cabinet.active, alt.data(), cabOld.data(), m);
    galdris::process(cabinet.next, spare.data(), cabNew.data(), m);

    // The pair's loudness change is read from the amp group alone.
    cabinet.powerFresh = false;
    for (int i = 0; i < m; ++i)
    {
        const float oldSample = cabOld[at(i)];
        const float newSample = cabNew[at(i)];
        const int k = amp.fadePos - fadeLen;
        ++amp.fadePos;
        ++cabinet.fadePos;
        float x = 1.0f;
        if (k < 1)
        {
            x = 0.0f;
            ++amp.powerCount;
            amp.oldPower += amp.oldWeighting.power(oldSample);
            amp.newPower += amp.newWeighting.power(newSample);
        }
        else if (k < xfadeLen)
            x = static_cast<float>(k) / static_cast<float>(xfadeLen);
        work[at(i)] = x == 1.0f ? newSample : oldSample + (newSample - oldSample) * x;
    }
    std::fill_n(ampFadeBuf.begin(), m, 1.0f);
    if (amp.fadePos >= fadeLen + xfadeLen)
    {
        finishFade(amp);
        finishFade(cabinet);
    }
}

void ChainState::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const bool instant = ! running;
    bool adopted = pickUp(amp, instant);
    // The call stands left of the || so that the cabinet is checked even when the amp was just
    // adopted.
    adopted = pickUp(cabinet, instant) || adopted;
    if (adopted)
        snapSmoothers();
    if (! running)
        adoptSwitches();
    if (amp.fading && cabinet.fading && amp.fadePos != cabinet.fadePos && amp.fadePos < fadeLen
        && cabinet.fadePos < fadeLen)
    {
        // The pair warms up together. A group moved back restarts its loudness sums, which
        // held its own change alone and would blur the pair's.
        const int pairPos = std::min(amp.fadePos, cabinet.fadePos);
        // With the amp at 1024 and the cabinet at 0, the amp goes back to 0 and the cabinet keeps
        // its sums.
        for (auto* group : { &amp, &cabinet })
            if (group->fadePos != pairPos)
            {
                group->fadePos = pairPos;
                group->oldWeighting.clear();
                group->newWeighting.clear();
                group->oldPower = group->newPower = 0.0;
                group->powerCount = 0;
            }
    }

    const float inputTarget = levelFromKnob(input);
    const float outputTarget = levelFromKnob(output);
    if (noiseGate.needsConstants(gate, sampleRate))
        noiseGate.makeConstants(gate, sampleRate);

    // Longer calls are cut to the buffer size: 1000 samples with maxBlock 512 run as 512 and 488.
    // Each piece reads its input before writing output at the same offsets, so both may share a
    // buffer.
    for (int offset = 0; offset < n;)
    {
        const int m = std::min(n - offset, maxBlock);
        for (int i = 0; i < m; ++i)
        {
            dry[at(i)] = (inL[offset + i] + inR[offset + i]) * 0.5f;
            work[at(i)] = inputGain.step(inputTarget) * dry[at(i)];
            // The gate's detector is taken ahead of the models while the gate acts after them, so
            // their gain does not shift its threshold.
            detector[at(i)] = std::abs(work[at(i)]) * detectorScale;
        }
        if (! bypassRing.empty())
        {
            ringBlockStart = ringWrite;
            for (int i = 0; i < m; ++i)
            {
                bypassRing[at(ringWrite)] = work[at(i)];
                ringWrite = (ringWrite + 1) & ringMask;
            }
        }

        if (pairedChange())
            runPair(m);
        else
        {
            if (amp.active != nullptr || amp.fading)
                ampStage(m);
            else
                std::fill_n(ampFadeBuf.begin(), m, 0.0f);
            cabStage(m);
        }

        noiseGate.apply(detector.data(), work.data(), m);

        for (int i = 0; i < m; ++i)
        {
            const float w = mixSmooth.step(mix);
            const float y = ((1.0f - w) * dry[at(i)] + w * work[at(i)]) * outputGain.step(outputTarget);
            outL[offset + i] = y;
            outR[offset + i] = y;
        }
        offset += m;
    }
    running = true;
    guardNonFinite();
}

// Samples until the newest models have warmed up, the longer wait of the two groups. If another
// model arrives at position 5000 of a 4800 + 480 fade, 280 samples of cross-fade and a new warm-up
// of 4800 remain: 5080. A negative wait, during the cross-fade to the newest model, counts as 0.
int ChainState::pendingChangeSamples() const noexcept
{
    if (! running)
        return 0;
    int pending = 0;
    for (const auto* group : { &amp, &cabinet })
    {
        const Model* newest = group->current.load();
        int wait = 0;
        if (! group->fading)
            wait = newest != group->active ? fadeLen : 0;
        else if (newest == group->next)
            wait = fadeLen - group->fadePos;
        else if (group->fadePos < fadeLen)
            wait = fadeLen;
        else
            wait = xfadeLen + 2 * fadeLen - group->fadePos;
        pending = std::max(pending, wait);
    }
    return pending;
}

// Returns 0 without a new measurement, 1 with the change written to dB, and -1 if a group's
// warm-up was under 20 ms or too quiet to compare; one such group outweighs a good one. Half the
// old power reads as -3 dB, and the groups' changes add up because they play in series. Reading
// clears powerFresh, so a call early in the warm-up uses the measurement up.
int ChainState::swapLoudnessChange(float* dB) noexcept
{
    int status = 0;
    double sum = 0.0;
    const int minimum = std::max(1, nearest(0.02 * sampleRate));
    for (auto* group : { &amp, &cabinet })
    {
        if (! group->powerFresh)
            continue;
        group->powerFresh = false;
        const double count = std::max(1, group->powerCount);
        if (group->powerCount >= minimum && group->oldPower / count >= 1e-7 && group->newPower / count >= 1e-9)
        {
            sum += 10.0 * std::log10(group->newPower / group->oldPower);
            if (status == 0)
                status = 1;
        }
        else
            status = -1;
    }
    if (status == 1 && dB != nullptr)
        *dB = static_cast<float>(sum);
    return status;
}

// These values carry over from block to block, so a single NaN or infinity could spoil all later
// output. Each bad value goes back to its target or a neutral start.
void ChainState::guardNonFinite() noexcept
{
    if (! noiseGate.isFinite())
        noiseGate.resetLevels();
    if (! finite(inputGain.value))
        inputGain.value = levelFromKnob(input);
    if (! finite(outputGain.value))
        outputGain.value = levelFromKnob(output);
    if (! finite(mixSmooth.value))
        mixSmooth.value = mix;
    for (auto* group : { &amp, &cabinet })
    {
        if (! finite(group->activeGain))
            group->activeGain = 1.0f;
        if (! finite(group->nextGain))
            group->nextGain = 1.0f;
        // A NaN or infinity in any term survives the addition, so one test covers both filters and
        // both sums.
        const double memory = group->oldWeighting.memorySum() + group->newWeighting.memorySum() + group->oldPower
                            + group->newPower;
        if (! std::isfinite(memory))
        {
            group->oldWeighting.clear();
            group->newWeighting.clear();
            group->oldPower = group->newPower = 0.0;
        }
    }
    // Comes last because its target reads activeGain, which the loop above may have replaced.
    if (! finite(levelMatch.value))
        levelMatch.value = levelMatchTarget();
}
} // namespace galdris
