// The face's 33 ms poll of the processor and the ripple badge's animation.
#include "galdris_ui/Face.h"

#include "galdris/GaldrisProcessor.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
// A ripple's life runs from age 0 to 1 in 48 ticks, about 1.6 seconds at 33 ms each.
constexpr float rippleStep = 1.0f / 48.0f;

// 48 float additions of 1/48 stop short of 1 (0.9999996); the last step lands on 1 exactly.
float aged(float age)
{
    const float next = age + rippleStep;
    return next > 1.0f - rippleStep / 2.0f ? 1.0f : next;
}
} // namespace

void Face::timerCallback()
{
    tickRepaints.clear();
    const bool young = tickRipples();

    // Loads, clears, notices and measurements all move the change counter.
    if (processor.changeCounter.load() != info.changeCount)
        syncPlates();

    const int latency = processor.getLatencySamples();
    const bool latencyChanged = latency != lastLatency;
    lastLatency = latency;

    const auto& parameters = processor.getParameters();
    // A different parameter count is itself a change; the cache is resized first so the loop below
    // can index both lists.
    bool changed = static_cast<size_t>(parameters.size()) != parameterValues.size();
    if (changed)
        parameterValues.resize(static_cast<size_t>(parameters.size()), 0.0f);
    for (size_t i = 0; i < parameterValues.size(); ++i)
    {
        const float value = parameters.getUnchecked(static_cast<int>(i))->getValue();
        if (value != parameterValues[i])
        {
            parameterValues[i] = value;
            changed = true;
        }
    }
    // A mono output changes what the second switch, SPREAD and the mode label may show.
    const bool mono = processor.engine.monoOutput.load(std::memory_order_relaxed);
    if (mono != polledMono)
    {
        polledMono = mono;
        changed = true;
    }
    // Any parameter move can make the sound differ from the saved preset, so the box's selection
    // is checked here too.
    if (changed)
    {
        syncEnabled(info.ampLoaded);
        syncPresetBox();
    }

    runPresetHooks();

    // A full repaint already covers the badge, so the smaller area is used only when ripples alone
    // have moved.
    if (changed || latencyChanged)
        repaintFace();
    else if (young)
        repaintArea(badgeRepaintArea());

    runTimerHooks();
}

// Ages the ripples by one tick, starts new ones on a rise in output level, and tells whether the
// badge needs painting. Youth is tested before and after ageing, so the tick in which the last
// ripple expires still gets a repaint that removes it.
bool Face::tickRipples()
{
    const bool engaged = paramValue("engaged") > 0.5f;
    // While not engaged, ripples count as visible only up to age 0.25, which is 12 ticks.
    const float limit = engaged ? 1.0f : 0.25f;
    const bool loaded = info.ampLoaded;
    const auto anyYounger = [this, limit]
    {
        for (const auto& ripple : ripples)
            if (ripple.age < limit)
                return true;
        return false;
    };
    bool young = loaded && anyYounger();

    // The floor keeps log10 away from zero. The level then maps -42 dB to 0, -21 dB to 0.5 and 0
    // dB to 1.
    const float x = juce::jmax(processor.outputPeak.load(std::memory_order_relaxed), 0.00001f);
    const float dB = juce::jmax(20.0f * std::log10(x), -100.0f);
    const float n = juce::jlimit(0.0f, 1.0f, (dB + 42.0f) / 42.0f);

    if (engaged && loaded && ! rippleStill)
    {
        // A ripple needs a rise of more than 0.055, about 2.3 dB, since the last tick.
        if (n > lastLevel + 0.055f && n > 0.1f)
        {
            spawnRipple(n);
            // The countdown already drops to 2 in this tick, so the weaker echo starts two ticks
            // later; a new rise before then restarts it.
            echoCountdown = 3;
            echoStrength = 0.62f * n;
        }
        if (echoCountdown > 0 && --echoCountdown == 0)
        {
            spawnRipple(echoStrength);
            echoCountdown = -1;
        }
    }
    // Updated even while ripples are off, so turning them on does not compare against an old
    // level.
    lastLevel = n;

    for (auto& ripple : ripples)
        if (ripple.age < 1.0f)
            ripple.age = aged(ripple.age);

    return young || (loaded && anyYounger());
}

void Face::spawnRipple(float strength)
{
    size_t oldest = 0;
    float oldestAge = -2.0f;
    for (size_t i = 0; i < ripples.size(); ++i)
    {
        // The clamp keeps each age above the starting -2, so some slot is picked; on a tie the
        // first wins.
        const float age = juce::jmax(ripples[i].age, -1.0f);
        if (age > oldestAge)
        {
            oldestAge = age;
            oldest = i;
        }
    }
    ripples[oldest].age = 0.0f;
    ripples[oldest].strength = juce::jlimit(0.25f, 1.0f, strength);
}

juce::Rectangle<int> Face::badgeRepaintArea() const
{
    const auto c = layout.badgeCentre;
    const float g = layout.badgeScale;
    const auto origin = layout.bodyOrigin();
    const juce::Rectangle<float> area((c.x - 173.0f * g + origin.x) * scale + offsetX, (c.y - 39.0f * g + origin.y) * scale + offsetY,
                                      346.0f * g * scale, 78.0f * g * scale);
    // Rounds outwards so that partly covered edge pixels are repainted too.
    return area.getSmallestIntegerContainer();
}

bool Face::overBadge(juce::Point<float> point) const
{
    const auto c = layout.badgeCentre;
    const float g = layout.badgeScale;
    const auto origin = layout.bodyOrigin();
    const float left = (c.x - 92.0f * g + origin.x) * scale + offsetX;
    const float top = (c.y - 28.0f * g + origin.y) * scale + offsetY;
    const float width = 184.0f * g * scale, height = 56.0f * g * scale;
    return left <= point.x && point.x < left + width && top <= point.y && point.y < top + height;
}

void Face::mouseMove(const juce::MouseEvent& event)
{
    setMouseCursor(overBadge(event.position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}
} // namespace galdris_ui
