/*
 * Fades the processed signal down to the dry one and back, so that advance swaps in a new order or
 * amp state only at zero gain, which apply ramps sample by sample.
 */
#include "board/ChainSwitch.h"

#include <algorithm>

void ChainSwitch::rest(const Order& order, bool ampActive)
{
    currentOrder = pendingOrder = order;
    currentAmp = pendingAmp = ampActive;
    pending = false;
    gain = 1.0f;
    step = 0.0f;
}

void ChainSwitch::advance(const Order& blockOrder, bool ampActive)
{
    if (! pending)
    {
        if (blockOrder != currentOrder || ampActive != currentAmp)
        {
            pendingOrder = blockOrder;
            pendingAmp = ampActive;
            pending = true;
            step = -stepSize;
        }
        return;
    }

    // The clamp in apply lands gain on exactly 0, which ends the wait.
    if (gain > 0.0f)
        return; // later changes wait until this switch has finished

    currentOrder = pendingOrder;
    currentAmp = pendingAmp;
    pending = false;
    step = stepSize;
}

void ChainSwitch::apply(float* left, float* right, const float* dryLeft, const float* dryRight, int n) noexcept
{
    if (gain >= 1.0f && step == 0.0f)
        return;

    for (int i = 0; i < n; ++i)
    {
        gain = std::clamp(gain + step, 0.0f, 1.0f);
        left[i] = dryLeft[i] + (left[i] - dryLeft[i]) * gain;
        right[i] = dryRight[i] + (right[i] - dryRight[i]) * gain;
    }

    // While pending, full gain means the fade-out has not moved yet, as with n = 0; clearing step
    // then would leave the switch waiting forever.
    if (! pending && gain >= 1.0f)
        step = 0.0f;
}
