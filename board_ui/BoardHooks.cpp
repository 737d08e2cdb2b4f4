/*
 * Turns a set of environment variables into one plain struct of switches. An absent variable
 * leaves its flag false, or its text or optional empty, so a run with none set gets every switch
 * off.
 */
#include "board_ui/BoardHooks.h"

#include <cstdlib>

BoardHooks BoardHooks::fromEnvironment()
{
    BoardHooks hooks;
    if (const char* folder = std::getenv("QUORVANE_BOARD_SNAPSHOT"))
    {
        hooks.snapshot = true;
        hooks.snapshotFolder = juce::String::fromUTF8(folder);
    }
    const char* persist = std::getenv("QUORVANE_BOARD_PERSIST");
    // Just the first character counts here, so "10" passes; the tuner test below parses a number,
    // so "10" fails there and "1x" passes.
    hooks.persist = persist != nullptr && persist[0] == '1';
    const char* tuner = std::getenv("QUORVANE_BOARD_TUNER");
    hooks.tuner = tuner != nullptr && juce::String::fromUTF8(tuner).getIntValue() == 1;
    const char* coach = std::getenv("QUORVANE_BOARD_COACH");
    hooks.coachOff = coach != nullptr && coach[0] == '0';
    hooks.coachForced = coach != nullptr && juce::String::fromUTF8(coach).getIntValue() == 1;
    if (const char* focus = std::getenv("QUORVANE_BOARD_FOCUS"))
        hooks.focus = juce::String::fromUTF8(focus);
    const char* defaults = std::getenv("QUORVANE_BOARD_DEFAULTS");
    hooks.defaults = defaults != nullptr && defaults[0] == '1';
    if (const char* amp = std::getenv("QUORVANE_BOARD_AMP"))
        hooks.amp = juce::String::fromUTF8(amp);
    if (const char* cab = std::getenv("QUORVANE_BOARD_CAB"))
        hooks.cab = juce::String::fromUTF8(cab);
    const char* ampOn = std::getenv("QUORVANE_BOARD_AMP_ON");
    hooks.ampOn = ampOn != nullptr && ampOn[0] == '1';
    // Text without a leading number parses as 0 and still fills the optional, so "abc" gives 0,
    // not an empty value.
    if (const char* engage = std::getenv("QUORVANE_BOARD_ENGAGE"))
        hooks.engage = juce::String::fromUTF8(engage).getIntValue();
    const char* fakeMic = std::getenv("QUORVANE_BOARD_FAKE_BUILTIN_MIC");
    hooks.fakeBuiltInMic = fakeMic != nullptr && fakeMic[0] == '1';
    hooks.fakeNotBuiltInMic = fakeMic != nullptr && fakeMic[0] == '0';
    const char* updateChip = std::getenv("QUORVANE_BOARD_UPDATE_CHIP");
    hooks.updateChip = updateChip != nullptr && updateChip[0] == '1';
    return hooks;
}

int BoardHooks::focusKind(const juce::String& value)
{
    if (value.isEmpty() || focusOnAmp(value))
        return -1;
    // No range check is made: "9" comes back as 9, so the caller has to cope with kinds outside
    // 0..7.
    return value.getIntValue();
}
