/*
 * Computes new pedal orders without touching the ones passed in: one function swaps two pedals,
 * the other refills the unpinned positions. Both ask the same pin test, which counts a kind
 * outside 0..7 as unpinned instead of reading past the array.
 */
#include "board_ui/ChainOrder.h"

namespace board::chain
{
namespace
{
bool pinnedKind(const Pins& pins, int kind) { return kind >= 0 && kind < 8 && pins[static_cast<std::size_t>(kind)]; }
} // namespace

Order afterDrop(const Order& order, int draggedKind, int targetPosition, const Pins& pins)
{
    if (targetPosition < 0 || targetPosition >= 8)
        return order;
    const int targetKind = order[static_cast<std::size_t>(targetPosition)];
    if (targetKind == draggedKind || pinnedKind(pins, draggedKind) || pinnedKind(pins, targetKind))
        return order;

    // If the dragged kind is nowhere in the order, from stays at the target and the last write
    // below simply replaces the pedal there.
    int from = targetPosition;
    for (int position = 0; position < 8; ++position)
        if (order[static_cast<std::size_t>(position)] == draggedKind)
            from = position;

    auto result = order;
    result[static_cast<std::size_t>(from)] = targetKind;
    result[static_cast<std::size_t>(targetPosition)] = draggedKind;
    return result;
}

Order houseOrder(const Order& order, const Pins& pins)
{
    constexpr int empty = -1;
    Order result;
    result.fill(empty);
    for (std::size_t position = 0; position < 8; ++position)
        if (pinnedKind(pins, order[position]))
            result[position] = order[position];

    const auto placed = [&result](int kind) {
        for (const int k : result)
            if (k == kind)
                return true;
        return false;
    };
    int candidate = 0;
    for (auto& slot : result)
    {
        if (slot != empty)
            continue;
        // The candidate only moves upwards. With 3 pinned at the front of 3 1 0 2 4 5 6 7, the
        // gaps take 0 1 2, skip 3, then take 4 to 7.
        while (candidate < 8 && placed(candidate))
            ++candidate;
        slot = candidate < 8 ? candidate : 0;
        ++candidate;
    }
    return result;
}
} // namespace board::chain
