/*
 * Mixes two amp chains, fed by the dry signal and a simulated second player, into one limited
 * stereo output. Each block first settles which model change and which alignment apply, then runs
 * in chunks through either a one-chain or a two-chain path. A third chain processes the second
 * player without the hand gain and serves as the loudness reference for the second chain. Models
 * reach the audio side through atomic pointers, and measurements through a small lock that the
 * audio side only tries once per block. Delay rings, smoothers and the alignment fade are shared
 * by both paths, so switching between them keeps the timing.
 */
#include "galdris/dsp/GaldrisEngine.h"

#include "galdris/dsp/GainMath.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
float correlationAt(const ChainMeasurement::Correlation& c, float x)
{
    const int i = std::min(static_cast<int>(x), ChainMeasurement::kCorrelationPoints - 2);
    return c[static_cast<size_t>(i)] + (c[static_cast<size_t>(i) + 1] - c[static_cast<size_t>(i)]) * (x - static_cast<float>(i));
}

constexpr float kAudible = 0.0001f; // below this a fading blend counts as gone
} // namespace

GaldrisEngine::GaldrisEngine() = default;

// Everything that depends on the rate or block size is set here, including the allocations that
// processing relies on. A rate of 0 or less becomes 48000 and a block size below 1 becomes 4096.
void GaldrisEngine::prepare(const BlockSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    maxBlock = spec.maxBlock < 1 ? 4096 : spec.maxBlock;
    const BlockSpec chainSpec { sampleRate, maxBlock };
    for (auto* chain : { &first, &second, &third })
        chain->prepare(chainSpec);
    rig.prepare(sampleRate);

    for (auto* v : { &dryMono, &outA, &outB, &playerSignal, &playersBlendBuf, &refIn, &refOut })
        v->assign(static_cast<size_t>(maxBlock), 0.0f);

    smoothers.mix.setTime(sampleRate, 0.020);
    smoothers.output.setTime(sampleRate, 0.020);
    smoothers.spread.setTime(sampleRate, 0.020);
    smoothers.levelB.setTime(sampleRate, 0.020);
    smoothers.dualBlend.setTime(sampleRate, 0.012);
    smoothers.playersBlend.setTime(sampleRate, 0.010);
    smoothers.warmIn.setTime(sampleRate, 0.003);
    smoothers.handGain.setTime(sampleRate, 0.250);
    smoothers.handComp.setTime(sampleRate, 0.001);

    // The reference powers rise within about 3 ms and fall within about 50 ms. The warm-up of 0.1
    // s is counted in samples, 4800 at 48 kHz.
    handRef.release = 1.0 - std::exp(-1.0 / (0.05 * sampleRate));
    handRef.attack = 1.0 - std::exp(-1.0 / (0.003 * sampleRate));
    handRef.warmLength = std::max(1, nearest(0.1 * sampleRate));
    handRef.weightB.prepare(sampleRate);
    handRef.weightC.prepare(sampleRate);
    handRef.clear();

    pickupFilter.prepare(sampleRate);
    smoothers.handGain.value = 1.0f;
    smoothers.handComp.value = 1.0f;

    capture.assign(static_cast<size_t>(sampleRate * kCaptureSeconds), 0.0f);
    levelMatch.prepare(sampleRate);
    // The share of the remaining distance the limiter recovers per sample, 0.0002 at 48 kHz, which
    // makes a time constant of about 104 ms.
    limiterRelease = 9.6 / sampleRate;
    alignXfadeLen = std::max(1, nearest(0.01 * sampleRate));
    captureWrite = 0;
    capturePublished.exchange(0);

    applyParams();
    reset();
}

void GaldrisEngine::reset()
{
    for (auto* chain : { &first, &second, &third })
        chain->reset();
    handRefOn = false;
    rig.reset();

    alignXfade = 0;
    alignXfadeDelay = 0;
    adaptiveOld = false;
    fullyPending = false;
    // Until a block has been processed there is nothing to fade from, so takeOverAlignment adopts
    // the next alignment at once.
    processedOnce = false;

    ringA.fill(0.0f);
    ringB.fill(0.0f);
    ringDry.fill(0.0f);
    ringPos = 0;

    limiterGain = 1.0;
    restartLevelMatch(false);
    resetSmoothers();
}

void GaldrisEngine::resetSmoothers() noexcept
{
    smoothers.mix.value = std::clamp(params.mix, 0.0f, 1.0f);
    smoothers.output.value = levelFromKnob(params.output);
    smoothers.spread.value = params.spread;
    smoothers.levelB.value = std::pow(10.0f, params.levelb / 20.0f);
    // The blend starts at 0 even when two chains are wanted, so after a reset the second one fades
    // in.
    smoothers.dualBlend.value = 0.0f;
    smoothers.playersBlend.value = params.twoPlayers ? 1.0f : 0.0f;
}

void GaldrisEngine::applyParams()
{
    // The chains' own output and dry mix stay neutral: the engine applies both itself.
    auto settle = [this](ChainState& chain, bool ampon, bool cabon)
    {
        chain.input = std::clamp(params.input, 0.0f, 1.0f);
        chain.output = 0.5f;
        chain.mix = 1.0f;
        chain.normalise = params.normalise;
        chain.cabon = cabon;
        chain.ampon = ampon;
        chain.gate = std::clamp(params.gate, 0, 2);
    };
    settle(first, params.ampon, params.cabon);
    // Without an amp of its own the second chain follows the first chain's switches. The third
    // takes the same settings as the second, because a reference with other switches would not be
    // comparable.
    const bool ownAmp = secondAmpLoaded.load(std::memory_order_relaxed);
    settle(second, ownAmp ? params.amponb : params.ampon, ownAmp ? params.cabonb : params.cabon);
    settle(third, ownAmp ? params.amponb : params.ampon, ownAmp ? params.cabonb : params.cabon);
}

// Puts a model into the group, or empties the group when model is null, and collects replaced
// models that the audio thread has let go of. Those still in use stay in the list and are tried
// again at the next swap in this chain. The result is null when nothing could be retired.
std::unique_ptr<GaldrisEngine::RetiredModels> GaldrisEngine::swapModel(ChainState& chain, ModelGroup& group,
                                                                       std::unique_ptr<Model> model,
                                                                       bool skipPrepare)
{
    // This must come before the exchange, since the audio thread may pick the model up immediately
    // afterwards.
    if (model != nullptr && ! skipPrepare)
        model->prepare(chain.sampleRate, chain.maxBlock);
    if (Model* old = group.current.exchange(model.release()))
        group.replaced.push_back(old);

    // Only after the exchange: the audio thread either published what it took in an in-use
    // pointer already, or it will see the new `current` and drop the old one.
    std::unique_ptr<RetiredModels> retired;
    for (auto* g : { &chain.amp, &chain.cabinet })
    {
        auto& replaced = g->replaced;
        for (size_t i = 0; i < replaced.size();)
        {
            if (chain.amp.inUse(replaced[i]) || chain.cabinet.inUse(replaced[i]))
            {
                ++i;
                continue;
            }
            if (retired == nullptr)
                retired = std::make_unique<RetiredModels>();
            retired->models.push_back(replaced[i]);
            // The last entry fills the gap, so i stays where it is and the moved entry is examined
            // next.
            replaced[i] = replaced.back();
            replaced.pop_back();
        }
    }
    return retired;
}

// Models must arrive prepared, as preparation is skipped here. A change to the second chain needs
// two instances, one for that chain and one for the reference chain; for the first chain
// secondModel is not installed.
std::unique_ptr<GaldrisEngine::RetiredModels> GaldrisEngine::setModels(bool secondChain, bool ampGroup,
                                                                       std::unique_ptr<Model> model,
                                                                       std::unique_ptr<Model> secondModel,
                                                                       std::unique_ptr<RetiredModels>* retiredThird)
{
    ChainState& chain = secondChain ? second : first;
    auto retired = swapModel(chain, ampGroup ? chain.amp : chain.cabinet, std::move(model), true);
    if (secondChain)
    {
        auto retiredFromThird = swapModel(third, ampGroup ? third.amp : third.cabinet, std::move(secondModel), true);
        if (retiredThird != nullptr)
            *retiredThird = std::move(retiredFromThird);
    }
    restartLevelMatch(true);
    // A new amp in the first chain starts with mix and output at their targets instead of partway
    // through a glide.
    if (! secondChain && ampGroup)
    {
        smoothers.mix.value = std::clamp(params.mix, 0.0f, 1.0f);
        smoothers.output.value = levelFromKnob(params.output);
    }
    return retired;
}

void GaldrisEngine::restartLevelMatch(bool rearm) noexcept
{
    levelMatch.restart(rearm);
}

float GaldrisEngine::levelGain(float a, float b, float d) noexcept
{
    return levelMatch.gain(a, b, d, alignment.levelGain);
}

// Waits in a loop until the lock is free. The acquire here pairs with the release in
// unlockPending, so whoever gets the lock sees the complete measurement. The audio thread does not
// use this loop; it tries once and moves on.
void GaldrisEngine::lockPending() noexcept
{
    while (pendingLock.exchange(1, std::memory_order_acquire) != 0)
    {
    }
}

void GaldrisEngine::unlockPending() noexcept
{
    pendingLock.store(0, std::memory_order_release);
}

// Unrolls the ring into time order. The published write position is also the oldest sample, so
// with 10 samples and a position of 3 the copy takes 3 to 9 and then 0 to 2. The caller must size
// out beforehand; any other size yields an empty result.
void GaldrisEngine::copyCapture(std::vector<float>& out) const noexcept
{
    if (capture.empty() || out.size() != capture.size())
    {
        out.clear();
        return;
    }
    const auto size = static_cast<std::int64_t>(capture.size());
    const auto start = std::clamp<std::int64_t>(capturePublished.load(), 0, size - 1);
    const auto tail = std::copy(capture.begin() + start, capture.end(), out.begin());
    std::copy(capture.begin(), capture.begin() + start, tail);
}

// Counts loud samples wherever they lie, so three seconds in total are enough and need not be
// continuous. At 48 kHz that is 144000 samples above 0.003; with fewer the capture is emptied.
void GaldrisEngine::keepIfPlayed(std::vector<float>& captured) const
{
    const auto loud = std::count_if(captured.begin(), captured.end(), [](float x) { return std::abs(x) > 0.003f; });
    if (static_cast<double>(loud) < 3.0 * sampleRate)
        captured.clear();
}

std::vector<float> GaldrisEngine::capturedAudio() const
{
    std::vector<float> out(capture.size());
    copyCapture(out);
    keepIfPlayed(out);
    return out;
}

void GaldrisEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (! isPrepared())
    {
        if (outL != inL)
            std::copy_n(inL, n, outL);
        if (outR != inR)
            std::copy_n(inR, n, outR);
        return;
    }
    if (n <= 0)
        return;

    const bool mono = monoOutput.load(std::memory_order_relaxed);
    const bool ownSecondAmp = secondAmpLoaded.load(std::memory_order_relaxed);
    const bool secondHoldsAmp = second.holdsAmp();
    // A model change in the second chain holds back the alignment only when that chain is wanted,
    // still fading, or has its own amp outside mono.
    const bool secondCounts = secondHoldsAmp
                           && (((params.twoPlayers || params.twoAmps) && ! mono)
                               || smoothers.dualBlend.value > kAudible || (ownSecondAmp && ! mono));
    int pending = first.pendingChangeSamples();
    if (secondCounts)
        pending = std::max(pending, second.pendingChangeSamples());

    // Finds the one block in which a model change completes. With blocks of 512 and 700 samples
    // pending, the first is fully pending and the next, with 188 left, ends it. If exactly 512
    // were pending, the next block sees 0, and only fullyPending reveals that the change ended at
    // the boundary.
    const bool swapEndsInBlock = pending < n && (pending > 0 || fullyPending);
    fullyPending = pending >= n;

    const bool alignmentScheduled = takeOverAlignment(n, pending, swapEndsInBlock);
    // When a new alignment fades in together with the swap, it brings its own level gain, so no
    // separate rebalancing follows.
    if (swapEndsInBlock && ! alignmentScheduled)
        rebalanceAfterSwap(secondCounts);
    processedOnce = true;

    const bool dual = (params.twoPlayers || params.twoAmps) && ! mono;
    const bool players = params.twoPlayers && ! mono;
    const float spreadTarget = mono ? 0.0f : params.spread;
    const float dualTarget = secondHoldsAmp && dual ? 1.0f : 0.0f;
    const float playersTarget = players ? 1.0f : 0.0f;
    const float mixTarget = std::clamp(params.mix, 0.0f, 1.0f);
    const float outputTarget = levelFromKnob(params.output);
    const float levelBTarget = std::pow(10.0f, params.levelb / 20.0f);

    rig.updateEffectiveTime(n);
    // The correlation table is read at half-millisecond steps: 8 ms lands on point 16, and
    // anything from 40 ms up on 80.
    const float x = std::clamp(2.0f * rig.effectiveTime, 0.0f, 80.0f);
    rhoTime = correlationAt(alignment.correlation, x);
    rhoZero = alignment.correlation[0];
    previousRhoTime = correlationAt(previousAlignment.correlation, x);
    previousRhoZero = previousAlignment.correlation[0];

    const auto captureSize = static_cast<std::int64_t>(capture.size());
    // The work buffers hold maxBlock samples, so a longer host block is split. The swap and
    // alignment decisions above cover the whole block.
    for (int offset = 0; offset < n;)
    {
        const int m = std::min(n - offset, maxBlock);
        rig.updateHandPickup();
        for (int i = 0; i < m; ++i)
        {
            const float dry = (inL[offset + i] + inR[offset + i]) * 0.5f;
            dryMono[static_cast<size_t>(i)] = dry;
            // The simulated player runs even while only one chain is heard, so its delay line and
            // walks are current when the second chain comes in.
            playerSignal[static_cast<size_t>(i)] = rig.process(dry);
            capture[static_cast<size_t>(captureWrite)] = std::isfinite(dry) ? dry : 0.0f;
            if (++captureWrite >= captureSize)
                captureWrite = 0;
        }
        capturePublished.store(captureWrite);

        // The chunk's input has been read by the time this call returns, before a path writes any
        // output, which allows the output buffers to be the input buffers.
        first.process(inL + offset, inR + offset, outA.data(), outA.data(), m);

        // The two-chain path also stays in charge while the second chain fades out, until its
        // blend is no longer audible.
        if (dualTarget == 1.0f || smoothers.dualBlend.value > kAudible)
            twoChainPath(outL, outR, offset, m, dual, dualTarget, playersTarget, spreadTarget, levelBTarget,
                         mixTarget, outputTarget);
        else
            oneChainPath(outL, outR, offset, m, playersTarget, spreadTarget, levelBTarget, mixTarget,
                         outputTarget);
        offset += m;
    }
    guardNonFinite();
}

// Adopts a waiting measurement and, if it changes the alignment, starts a fade from the old one.
// Returns true only when that fade goes with a model change ending in this block, which tells
// process to leave out the rebalance.
bool GaldrisEngine::takeOverAlignment(int n, int pending, bool swapEndsInBlock) noexcept
{
    if (pendingLock.exchange(1, std::memory_order_acquire) != 0)
        return false; // the message thread is writing; keep the present alignment this block

    const auto candidate = ChainAlignment::from(pendingMeasurement);
    bool scheduled = false;
    if (processedOnce && candidate != alignment)
    {
        if (n <= pending)
        {
            unlockPending(); // the model change outlasts this block: try again next block
            return false;
        }
        // The fade waits for the rest of the model change, so new delays and gains arrive with the
        // model they were measured for.
        alignXfadeDelay = pending;
        previousAlignment = alignment;
        // Keeps the gain that was actually applied last, which may differ from the measured one
        // when the second chain has its own amp. The outgoing side then starts without a level
        // step.
        previousAlignment.levelGain = lastLevelGain;
        alignXfade = alignXfadeLen;
        scheduled = swapEndsInBlock;
    }
    alignment = candidate;

    if (measureGeneration != appliedGeneration)
    {
        appliedGeneration = measureGeneration;
        const bool jump = ! processedOnce || swapEndsInBlock;
        levelMatch.takeMeasurement(! jump);
        // Decides the outgoing side's level during the fade: true lets it follow the running gain,
        // while after a jump it stays at the frozen previous one.
        adaptiveOld = jump ? false : secondAmpLoaded.load(std::memory_order_relaxed);
    }
    unlockPending();
    return scheduled;
}

void GaldrisEngine::rebalanceAfterSwap(bool secondCounts) noexcept
{
    // Both chains' loudness changes are read whenever a change ends, which consumes them.
    float dbA = 0.0f, dbB = 0.0f;
    const int statusA = first.swapLoudnessChange(&dbA);
    const int statusB = second.swapLoudnessChange(&dbB);
    // Only a second amp of its own uses the adaptive gain; otherwise twoChainPath takes the level
    // gain straight from the alignment.
    const bool takesPart = secondCounts && (params.twoAmps || params.twoPlayers)
                        && ! monoOutput.load(std::memory_order_relaxed)
                        && secondAmpLoaded.load(std::memory_order_relaxed);
    const int pending = std::max(first.pendingChangeSamples(), second.pendingChangeSamples());
    levelMatch.rebalance(takesPart, statusA, dbA, statusB, dbB, pending);
}

// Delays the dry signal to match the first chain. The extra dryDelay counts in proportion to the
// amp's share at sample i, or fully when fixed. With dA 10, dryDelay 64 and a share of 0.25, the
// result is 0.75 of the sample 10 back plus 0.25 of the one 74 back.
float GaldrisEngine::alignedDry(int i, int dA, int dryDelay, bool fixed) const noexcept
{
    const float wA = fixed ? 1.0f : first.ampFadeBuf[static_cast<size_t>(i)];
    const float d0 = ringDry[static_cast<size_t>((ringPos - dA) & kRingMask)];
    if (dryDelay <= 0 || wA <= 0.0f)
        return d0;
    // The summed delay stays inside the ring rather than wrapping to its newest samples.
    const int back = std::min(dryDelay + dA, kRingMask);
    const float d1 = ringDry[static_cast<size_t>((ringPos - back) & kRingMask)];
    return wA >= 1.0f ? d1 : d0 + (d1 - d0) * wA;
}

const GaldrisEngine::Pan& GaldrisEngine::panFor(float blend, float spread) noexcept
{
    // The smoothers settle, so the angles are worked out again only when one of them moved.
    if (blend != pan.blend || spread != pan.spread)
    {
        constexpr float halfPi = 1.5707964f;
        // At blend 0 the first chain sits at 45 degrees, the centre, wherever spread stands. With
        // blend and spread at 1 it moves to 0 degrees, fully left, and the second chain to 90,
        // fully right. cosDelta is the cosine of the angle between them: 1 when they coincide, 0
        // when they are fully apart.
        const float thetaA = (0.5f - 0.5f * blend * spread) * halfPi;
        const float thetaB = (0.5f + 0.5f * spread) * halfPi;
        pan.blend = blend;
        pan.spread = spread;
        pan.cA = std::cos(thetaA);
        pan.sA = std::sin(thetaA);
        pan.cB = std::cos(thetaB);
        pan.sB = std::sin(thetaB);
        pan.cosDelta = pan.sA * pan.sB + pan.cA * pan.cB;
    }
    return pan;
}

// Returns the share of the new alignment and counts the fade down, so it must run once per sample
// and only while alignXfade is above 0. During the waiting time it returns 0. With 480 steps it
// runs from 0 to 479/480, after which the callers use the new alignment alone.
float GaldrisEngine::alignmentFadeStep() noexcept
{
    if (alignXfadeDelay > 0)
    {
        --alignXfadeDelay;
        return 0.0f;
    }
    const float f = 1.0f - static_cast<float>(alignXfade) / static_cast<float>(alignXfadeLen);
    --alignXfade;
    return f;
}

void GaldrisEngine::oneChainPath(float* outL, float* outR, int offset, int m, float playersTarget,
                                 float spreadTarget, float levelBTarget, float mixTarget,
                                 float outputTarget) noexcept
{
    const bool mono = monoOutput.load(std::memory_order_relaxed);
    if (secondAmpLoaded.load(std::memory_order_relaxed) && ! mono && second.holdsAmp())
    {
        // Keep the second amp warm; its output is not heard.
        second.detectorScale = 1.0f;
        second.process(dryMono.data(), dryMono.data(), outB.data(), outB.data(), m);
        // The second chain is already running on signal, so twoChainPath need not raise its input
        // from zero when it takes over.
        warmInStarted = true;
    }
    else
    {
        second.running = false;
        warmInStarted = false;
    }

    // Nothing of the second chain is heard here, so its controls jump to their resting or target
    // values. The two-chain path then starts from them instead of gliding from stale ones.
    smoothers.playersBlend.value = playersTarget;
    smoothers.dualBlend.value = 0.0f;
    smoothers.handGain.value = 1.0f;
    if (rig.pickupValue != pickupFilter.value)
        pickupFilter.set(rig.pickupValue);
    smoothers.handComp.value = 1.0f;
    handRefOn = false;
    third.running = false;
    smoothers.spread.value = spreadTarget;
    smoothers.levelB.value = levelBTarget;

    const int dA0 = mono ? 0 : alignment.delayA;
    const int dryDelay = std::clamp(dryAlignDelay.load(std::memory_order_relaxed), 0, kMaxDryAlignDelay);
    const bool fixed = dryAlignFixed.load(std::memory_order_relaxed);
    for (int i = 0; i < m; ++i)
    {
        ringA[static_cast<size_t>(ringPos)] = outA[static_cast<size_t>(i)];
        ringDry[static_cast<size_t>(ringPos)] = dryMono[static_cast<size_t>(i)];
        float a = ringA[static_cast<size_t>((ringPos - dA0) & kRingMask)];
        float dry = alignedDry(i, dA0, dryDelay, fixed);
        // The alignment fade also has to advance here, or a measurement taken while one chain
        // plays would leave its fade waiting for the second chain.
        if (alignXfade > 0)
        {
            const int dA2 = mono ? 0 : previousAlignment.delayA;
            const float f = alignmentFadeStep();
            const float a2 = ringA[static_cast<size_t>((ringPos - dA2) & kRingMask)];
            const float dry2 = alignedDry(i, dA2, dryDelay, fixed);
            a = a2 + (a - a2) * f;
            dry = dry2 + (dry - dry2) * f;
        }
        ringPos = (ringPos + 1) & kRingMask;

        const float mix = smoothers.mix.step(mixTarget);
        const float gain = smoothers.output.step(outputTarget);
        float left = ((1.0f - mix) * dry + mix * a) * gain;
        float right = left;
        limit(left, right);
        outL[offset + i] = left;
        outR[offset + i] = left;
    }
}

void GaldrisEngine::twoChainPath(float* outL, float* outR, int offset, int m, bool dual, float dualTarget,
                                 float playersTarget, float spreadTarget, float levelBTarget, float mixTarget,
                                 float outputTarget) noexcept
{
    // With the second chain inaudible the player blend can jump; a glide would let the entering
    // chain start with the wrong signal.
    if (smoothers.dualBlend.value <= kAudible)
        smoothers.playersBlend.value = playersTarget;
    // While the second chain fades out the players blend holds where it is.
    const float playersHeld = dual ? playersTarget : smoothers.playersBlend.value;
    if (! warmInStarted)
    {
        smoothers.warmIn.value = 0.0f;
        warmInStarted = true;
    }

    // The order matters: handPath rewrites playerSignal, fills refIn and sets the gate scale
    // before the chains run, and handCompensation then compares the two chains' outputs.
    handPath(m, playersHeld);
    second.process(playerSignal.data(), playerSignal.data(), outB.data(), outB.data(), m);
    if (handRefOn)
    {
        third.process(refIn.data(), refIn.data(), refOut.data(), refOut.data(), m);
        handRef.warmCount = std::min(handRef.warmCount + m, handRef.warmLength);
    }
    else
        third.running = false;
    handCompensation(m);

    const bool mono = monoOutput.load(std::memory_order_relaxed);
    const bool ownSecondAmp = secondAmpLoaded.load(std::memory_order_relaxed);
    const int dryDelay = std::clamp(dryAlignDelay.load(std::memory_order_relaxed), 0, kMaxDryAlignDelay);
    const bool fixed = dryAlignFixed.load(std::memory_order_relaxed);
    for (int i = 0; i < m; ++i)
    {
        const float blend = smoothers.dualBlend.step(dualTarget);
        const float spread = smoothers.spread.step(spreadTarget);
        const float levelB = smoothers.levelB.step(levelBTarget);

        ringA[static_cast<size_t>(ringPos)] = outA[static_cast<size_t>(i)];
        ringB[static_cast<size_t>(ringPos)] = outB[static_cast<size_t>(i)];
        ringDry[static_cast<size_t>(ringPos)] = dryMono[static_cast<size_t>(i)];
        const float a = ringA[static_cast<size_t>((ringPos - alignment.delayA) & kRingMask)];
        const float b = ringB[static_cast<size_t>((ringPos - alignment.delayB) & kRingMask)];
        const float dry = alignedDry(i, alignment.delayA, dryDelay, fixed);
        const bool fading = alignXfade > 0;
        float a2 = 0.0f, b2 = 0.0f, dry2 = 0.0f;
        if (fading)
        {
            a2 = ringA[static_cast<size_t>((ringPos - previousAlignment.delayA) & kRingMask)];
            b2 = ringB[static_cast<size_t>((ringPos - previousAlignment.delayB) & kRingMask)];
            dry2 = alignedDry(i, previousAlignment.delayA, dryDelay, fixed);
        }
        ringPos = (ringPos + 1) & kRingMask;

        const float g2 = blend * levelB;
        const float lm = ownSecondAmp ? levelGain(a, b, dry) : alignment.levelGain;
        // Kept for takeOverAlignment, which freezes it as the level of the outgoing side.
        lastLevelGain = lm;
        const Pan& angles = panFor(blend, spread);
        const float mix = smoothers.mix.step(mixTarget);
        const float gain = smoothers.output.step(outputTarget);
        const float pb = playersBlendBuf[static_cast<size_t>(i)];

        // Equal power: the sum is scaled by how much the two chains add where they agree.
        auto place = [&](float firstOut, float secondScaled, float rho0, float rhoT, float dryIn, float& left,
                         float& right)
        {
            const float rho = std::clamp(rho0 + pb * (rhoT - rho0), 0.0f, 1.0f);
            // The power of two signals with levels 1 and g2, correlation rho and pan overlap
            // cosDelta. Equal levels fully apart give 2 and k = 1; identical ones at the centre
            // give 4, so the output is (a + b) / 2. At blend 0 the power is 1 and k cancels the
            // centre pan's 0.707, which matches oneChainPath. The floor of 0.25 limits k to about
            // 2.83.
            const float power = std::max(0.25f, 2.0f * rho * g2 * angles.cosDelta + g2 * g2 + 1.0f);
            const float k = std::sqrt(2.0f / power);
            left = (firstOut * angles.cA + secondScaled * angles.cB) * k;
            right = mono ? left : (firstOut * angles.sA + secondScaled * angles.sB) * k;
            left = (left * mix + dryIn * (1.0f - mix)) * gain;
            right = (right * mix + dryIn * (1.0f - mix)) * gain;
        };
        float left = 0.0f, right = 0.0f;
        place(a, b * alignment.chainGain * lm * g2, rhoZero, rhoTime, dry, left, right);
        // The old side is placed completely with its own delays, gains and correlation before the
        // two results are blended, because its equal-power scale differs.
        if (fading)
        {
            const float lm2 = adaptiveOld ? lm : previousAlignment.levelGain;
            float left2 = 0.0f, right2 = 0.0f;
            place(a2, b2 * previousAlignment.chainGain * lm2 * g2, previousRhoZero, previousRhoTime, dry2, left2,
                  right2);
            const float f = alignmentFadeStep();
            left = left2 + (left - left2) * f;
            right = right2 + (right - right2) * f;
        }
        limit(left, right);
        outL[offset + i] = left;
        outR[offset + i] = right;
    }
    if (dualTarget == 0.0f && smoothers.dualBlend.value <= kAudible)
        smoothers.dualBlend.value = 0.0f;
}

namespace
{
// A smoother step toward target that lands on it when it stops moving or comes within 1e-4.
float stepAndSnap(OnePoleSmoother& smoother, float target) noexcept
{
    const float before = smoother.value;
    const float v = smoother.step(target);
    // Rounding can stall the smoother just short of its target. Landing exactly matters because
    // handPath and handCompensation test for a gain of exactly 1 to switch themselves off.
    if (v == before || std::abs(v - target) < 1e-4f)
        smoother.value = target;
    return smoother.value;
}
} // namespace

void GaldrisEngine::HandReference::clear() noexcept
{
    weightB.clear();
    weightC.clear();
    powerB = powerC = 0.0;
    warmCount = 0;
}

bool GaldrisEngine::HandReference::finiteState() const noexcept
{
    return std::isfinite(weightB.memorySum() + weightC.memorySum()) && std::isfinite(powerB)
        && std::isfinite(powerC);
}

// Builds the input of the second chain and that of its reference, which differ only in the hand
// gain. The reference stops once both the wanted and the present hand gain are 1, or when the
// third chain holds no amp; the gain then glides back to 1.
void GaldrisEngine::handPath(int m, float playersHeld) noexcept
{
    const float hg = std::pow(10.0f, rig.handValue / 20.0f);
    float handTarget = 1.0f;
    if ((hg == 1.0f && smoothers.handGain.value == 1.0f) || ! third.holdsAmp())
    {
        handRefOn = false;
        handRef.compensating = false;
    }
    else
    {
        if (! handRefOn)
        {
            handRefOn = true;
            handRef.clear();
        }
        // The hand gain holds at 1 until the reference chain has warmed up.
        handRef.compensating = handRef.warmCount >= handRef.warmLength;
        if (handRef.compensating)
            handTarget = hg;
    }

    const bool filterPickup = rig.pickupValue != 0.0f || pickupFilter.active;
    for (int i = 0; i < m; ++i)
    {
        const float pb = smoothers.playersBlend.step(playersHeld);
        playersBlendBuf[static_cast<size_t>(i)] = pb;
        const float dry = dryMono[static_cast<size_t>(i)];
        float p = playerSignal[static_cast<size_t>(i)];
        if (filterPickup)
            p = pickupFilter.process(p, rig.pickupValue);
        const float handGain = stepAndSnap(smoothers.handGain, handTarget);
        const float warm = smoothers.warmIn.step(1.0f);
        // The blend runs from the dry signal to the player's. With p 0.2, dry 0.1 and a hand gain
        // of 2, a blend of 1 gives 0.4 here and 0.2 for the reference; a blend of 0 gives 0.1 for
        // both. The warm factor raises both inputs from zero together.
        playerSignal[static_cast<size_t>(i)] = ((p * handGain - dry) * pb + dry) * warm;
        refIn[static_cast<size_t>(i)] = ((p - dry) * pb + dry) * warm;
    }

    // The gate reacts to the player's level before the hand gain. The dry signal of "Two
    // amps" carries no hand gain, so there the scale stays at 1.
    const float heard = 1.0f + (smoothers.handGain.value - 1.0f) * smoothers.playersBlend.value;
    // The inverse of the gain that reaches the chain: a hand gain of 2 at full blend gives 0.5.
    second.detectorScale = 1.0f / std::max(0.001f, heard);
}

// Scales the second chain's output to the reference's loudness, so the hand gain changes how hard
// the amp is driven more than how loud it is heard. It relies on the player blend that handPath
// stored for the same samples.
void GaldrisEngine::handCompensation(int m) noexcept
{
    if (smoothers.handGain.value == 1.0f)
        handRef.compensating = false;
    for (int i = 0; i < m; ++i)
    {
        float c = 1.0f;
        if (handRefOn)
        {
            const double pB = handRef.weightB.power(outB[static_cast<size_t>(i)]);
            const double pC = handRef.weightC.power(refOut[static_cast<size_t>(i)]);
            handRef.powerB += (pB - handRef.powerB) * (pB > handRef.powerB ? handRef.attack : handRef.release);
            handRef.powerC += (pC - handRef.powerC) * (pC > handRef.powerC ? handRef.attack : handRef.release);
            // The root turns a power ratio into a gain: powers of 0.04 and 0.01 give 2. The small
            // constant brings the ratio to 1 in silence, and the clamp bounds the correction to
            // about 18 dB either way.
            if (handRef.compensating)
                c = static_cast<float>(
                    std::clamp(std::sqrt((handRef.powerC + 1e-9) / (handRef.powerB + 1e-9)), 0.125, 8.0));
        }
        const float comp = stepAndSnap(smoothers.handComp, c);
        // Only the player's share is corrected: a factor of 2 at a blend of 0.5 becomes 1.5.
        if (comp != 1.0f)
            outB[static_cast<size_t>(i)] *= (comp - 1.0f) * playersBlendBuf[static_cast<size_t>(i)] + 1.0f;
    }
}

// The gain drops at once and recovers slowly, and both channels share it so the stereo image stays
// put. From 1, a peak of 1.96 sets it to 0.5. A following peak of 1.5 comes out at 0.75, under the
// ceiling, so the gain begins to rise again.
void GaldrisEngine::limit(float& left, float& right) noexcept
{
    constexpr double ceiling = static_cast<double>(0.98f);
    const double peak = std::max(std::abs(left), std::abs(right));
    const double target = (limiterGain * peak > ceiling && peak > 1e-9) ? ceiling / peak : 1.0;
    if (limiterGain > target)
        limiterGain = target;
    else
    {
        limiterGain += (target - limiterGain) * limiterRelease;
        // Recovery only approaches 1, so the last bit is snapped; at exactly 1 the samples pass
        // unchanged.
        if (limiterGain > 0.99999)
            limiterGain = 1.0;
    }
    if (limiterGain < 1.0)
    {
        left = std::clamp(static_cast<float>(left * limiterGain), -1.0f, 1.0f);
        right = std::clamp(static_cast<float>(right * limiterGain), -1.0f, 1.0f);
    }
}

// Runs once after each block, so a bad value does not persist in the state into the next one. The
// hand gains restart at 1, their neutral value, while the other smoothers restart at 0 and glide
// back to their targets.
void GaldrisEngine::guardNonFinite() noexcept
{
    if (! handRef.finiteState() || ! finite(smoothers.handComp.value) || ! finite(smoothers.handGain.value))
    {
        handRef.clear();
        smoothers.handComp.value = 1.0f;
        smoothers.handGain.value = 1.0f;
    }
    levelMatch.guardNonFinite(alignment.levelGain);
    for (auto* s : { &smoothers.mix, &smoothers.output, &smoothers.spread, &smoothers.levelB,
                     &smoothers.dualBlend, &smoothers.playersBlend, &smoothers.warmIn })
        if (! finite(s->value))
            s->value = 0.0f;
    if (! std::isfinite(limiterGain))
        limiterGain = 1.0;
    if (! finite(lastLevelGain))
        lastLevelGain = 1.0f;
    rig.guardNonFinite();
}
} // namespace galdris
