#pragma once

#include <array>
#include <cstddef>

// The chain edits of the board, as pure functions of the order (the pedal kind at each chain
// position 0..7) and the pins (one flag per kind).
namespace board::chain
{
using Order = std::array<int, 8>;
using Pins = std::array<bool, 8>;

// The chain position a grid slot shows: the top row left to right, the bottom row back.
constexpr int positionOfSlot(int slot) { return slot < 4 ? slot : 11 - slot; }

// Kind `dragged` dropped on the pedal at `targetPosition`: the two swap places, unless they
// are the same pedal or either is pinned (then the order comes back unchanged). A kind standing
// at several positions moves from the highest of them.
Order afterDrop(const Order& order, int draggedKind, int targetPosition, const Pins& pins);

// Pinned pedals stay where they stand; the free positions take the kinds not yet placed in
// ascending order.
Order houseOrder(const Order& order, const Pins& pins);
} // namespace board::chain
