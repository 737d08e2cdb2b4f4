/*
 * Decides whether the input counts as a built-in microphone, with the probe consulted last and a
 * missing probe taken as no.
 */
#include "board_ui/sheets/BuiltInMicJudgement.h"

namespace board
{
bool judgeBuiltInMic(const MicFakes& fakes, const StandaloneAudioState& state, const MicProbe& probe)
{
    if (fakes.builtIn)
        return true;
    if (fakes.notBuiltIn || ! state.isStandalone || state.inputDeviceName.isEmpty())
        return false;
    if (state.deviceTypeName.contains("ASIO"))
        return false;
    return probe != nullptr && probe(state.inputDeviceName);
}
} // namespace board
