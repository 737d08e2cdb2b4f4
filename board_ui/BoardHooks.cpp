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
    hooks.persist = persist != nullptr && persist[0] == '1';
    return hooks;
}
