/*
 * Checks the two edits of the pedal order, a drop and the return to the house order, against
 * tables of inputs and expected results. An Order lists kinds by position, while Pins is indexed
 * by kind, so a pin follows the pedal and not the place where it stands.
 */
#include "board_ui/ChainOrder.h"

#include <gtest/gtest.h>

namespace
{
using board::chain::Order;
using board::chain::Pins;

// Flags not named stay false. A kind must be a valid index of Pins.
Pins pinsOf(std::initializer_list<int> kinds)
{
    Pins pins {};
    for (const int kind : kinds)
        pins[static_cast<size_t>(kind)] = true;
    return pins;
}

constexpr Order kHouse { 0, 1, 2, 3, 4, 5, 6, 7 };

TEST(ChainEdits, ADropSwapsTheTwoPedalsUnlessEitherIsPinned)
{
    struct Case
    {
        const char* what;
        Order order;
        int dragged, targetPosition;
        Pins pins;
        Order expected;
    };
    // In the first row kind 0 leaves position 0 for position 6, and kind 6 found there goes back
    // to 0. In the doubled row kind 1 stands at 0, 1 and 7, so positions 7 and 3 trade. An absent
    // kind has no place to give in return, so it just replaces kind 4.
    const Case cases[] = {
        { "kind 0 onto slot 5 (position 6)", kHouse, 0, board::chain::positionOfSlot(5), {}, { 6, 1, 2, 3, 4, 5, 0, 7 } },
        { "the same with kind 6 pinned", kHouse, 0, 6, pinsOf({ 6 }), kHouse },
        { "a pinned pedal dragged", kHouse, 0, 6, pinsOf({ 0 }), kHouse },
        { "onto its own position", kHouse, 3, 3, {}, kHouse },
        { "other pins do not matter", kHouse, 2, 5, pinsOf({ 0, 7 }), { 0, 1, 5, 3, 4, 2, 6, 7 } },
        // Not a permutation: the dragged kind leaves its highest position.
        { "doubled kind", { 1, 1, 2, 3, 4, 5, 6, 1 }, 1, 3, {}, { 1, 1, 2, 1, 4, 5, 6, 3 } },
        { "kind absent from the order", { 0, 0, 2, 3, 4, 5, 6, 7 }, 1, 4, {}, { 0, 0, 2, 3, 1, 5, 6, 7 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(board::chain::afterDrop(c.order, c.dragged, c.targetPosition, c.pins), c.expected) << c.what;
}

TEST(ChainEdits, HouseOrderKeepsPinsAndFillsTheRestAscending)
{
    struct Case
    {
        Order order;
        Pins pins;
        Order expected;
    };
    // Pinned kinds keep their positions and the others fill the gaps in ascending order: with kind
    // 1 pinned at position 2, kinds 0 and 2 take positions 0 and 1, and 3 to 7 follow.
    const Case cases[] = {
        { { 3, 1, 2, 0, 4, 5, 6, 7 }, pinsOf({ 2 }), kHouse },
        { { 7, 6, 5, 4, 3, 2, 1, 0 }, pinsOf({ 7, 0 }), { 7, 1, 2, 3, 4, 5, 6, 0 } },
        { { 2, 0, 1, 3, 4, 5, 6, 7 }, pinsOf({ 1 }), { 0, 2, 1, 3, 4, 5, 6, 7 } },
        { { 7, 6, 5, 4, 3, 2, 1, 0 }, {}, kHouse },
        { { 7, 6, 5, 4, 3, 2, 1, 0 }, pinsOf({ 0, 1, 2, 3, 4, 5, 6, 7 }), { 7, 6, 5, 4, 3, 2, 1, 0 } },
        // A doubled kind (two positions written on their own) becomes a permutation again.
        { { 4, 4, 4, 4, 4, 4, 4, 4 }, {}, kHouse },
    };
    for (const auto& c : cases)
        EXPECT_EQ(board::chain::houseOrder(c.order, c.pins), c.expected);
}
} // namespace
