#pragma once

#include <array>

// Fades the chain's output to the dry copy, swaps the pedal order (or the amp-capture pedal's
// place in it) while the chain is silent, and fades back: 4 ms each way. Audio thread only.
struct ChainSwitch
{
    using Order = std::array<int, 8>;

    Order currentOrder { 0, 1, 2, 3, 4, 5, 6, 7 };
    bool currentAmp = false;
    Order pendingOrder { 0, 1, 2, 3, 4, 5, 6, 7 };
    bool pendingAmp = false;
    bool pending = false;
    float gain = 1.0f;
    float step = 0.0f;
    float stepSize = 1.0f / 192.0f;

    // At rest on the given order and amp flag (after preparation: no fade follows).
    void rest(const Order& order, bool ampActive);
    // Once per block before the passes: may start a fade-out or swap in the pending order.
    void advance(const Order& blockOrder, bool ampActive);
    // After the passes: out = dry + (out - dry) x gain while a switch runs.
    void apply(float* left, float* right, const float* dryLeft, const float* dryRight, int n) noexcept;
};
