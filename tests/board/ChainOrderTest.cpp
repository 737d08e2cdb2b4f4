/*
 * Checks how the board stores its chain order and its pins, and how a new order takes over while
 * audio runs. Order and pins are tested through the setters and getters alone. The fade tests look
 * into the chain switch after each block or after a preparation, since the order in use can lag
 * behind the one requested.
 */
#include "tests/support/BoardHarness.h"

#include <gtest/gtest.h>

namespace
{
using quorvane_test::makeStandaloneBoard;

TEST(ChainOrder, SetAndReadClampKinds)
{
    auto board = makeStandaloneBoard();
    // Out-of-range kinds go to the nearest end, 9 to 7 and -1 to 0. The doubled 3 is kept: storing
    // an order does not make it a permutation.
    const int wanted[8] = { 9, -1, 3, 3, 4, 5, 6, 7 };
    board->setChainOrder(wanted);
    int order[8] {};
    board->getChainOrder(order);
    const int expected[8] = { 7, 0, 3, 3, 4, 5, 6, 7 };
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(order[p], expected[p]) << p;

    EXPECT_EQ(board->engineAtPosition(0), 7);
    EXPECT_EQ(board->engineAtPosition(9), 9) << "outside 0..7 gives the position itself";
    EXPECT_EQ(board->engineAtPosition(-1), -1);
}

TEST(ChainOrder, PinsPadAndIgnoreUnknownKinds)
{
    struct Case
    {
        const char* stored;
        int kind;
        bool on;
        const char* expected;
    };
    const Case cases[] = {
        { "11", 3, true, "11010000" },
        { "00000000", 7, true, "00000001" },
        { "11111111", 0, false, "01111111" },
        { "00000000", 8, true, "00000000" },
        { "00000000", -1, true, "00000000" },
    };
    for (const auto& c : cases)
    {
        auto board = makeStandaloneBoard();
        // Written straight into the state, because setPinned could not produce the short text of
        // the first row: "11" with kind 3 is padded to eight characters.
        board->parameters.state.setProperty("pinned", c.stored, nullptr);
        board->setPinned(c.kind, c.on);
        EXPECT_EQ(board->parameters.state.getProperty("pinned").toString(), c.expected) << c.stored << " " << c.kind;
    }

    auto board = makeStandaloneBoard();
    board->setPinned(5, true);
    EXPECT_TRUE(board->isPinned(5));
    EXPECT_FALSE(board->isPinned(4));
    EXPECT_FALSE(board->isPinned(-1));
    EXPECT_FALSE(board->isPinned(8));
}

TEST(ChainOrder, ThreeReordersInsideOneFadeGiveExactlyTwoSwaps)
{
    quorvane_test::BoardHarness harness;
    harness.prepare(48000.0, 64);
    std::vector<float> l(64), r(64), in(64, 0.1f);
    auto block = [&] { harness.process(in.data(), in.data(), 64, l.data(), r.data()); };

    int swaps = 0;
    auto lastOrder = harness.board->chainSwitchForTesting().currentOrder;
    // Looks at the order in use once per block, so a swap shows as a difference from the block
    // before.
    auto countSwap = [&] {
        const auto now = harness.board->chainSwitchForTesting().currentOrder;
        if (now != lastOrder)
            ++swaps;
        lastOrder = now;
    };

    harness.setOrder({ 1, 0, 2, 3, 4, 5, 6, 7 });
    block();
    countSwap();
    harness.setOrder({ 2, 1, 0, 3, 4, 5, 6, 7 }); // during the fade-out
    block();
    countSwap();
    // Replaces the second request before the fade has finished, so that middle order gets no swap
    // of its own.
    harness.setOrder({ 3, 2, 1, 0, 4, 5, 6, 7 });
    // Forty blocks of 64 samples are about 53 ms, time enough for both swaps and their fades.
    for (int i = 0; i < 40; ++i)
    {
        block();
        countSwap();
    }
    EXPECT_EQ(swaps, 2) << "one swap to the first new order, one to the latest";
    EXPECT_EQ(lastOrder, (std::array<int, 8> { 3, 2, 1, 0, 4, 5, 6, 7 }));
}

TEST(ChainOrder, PreparationLeavesTheSwitchAtRestOnTheCurrentOrder)
{
    quorvane_test::BoardHarness harness;
    harness.setOrder({ 7, 6, 5, 4, 3, 2, 1, 0 });
    harness.prepare(48000.0, 64);
    const auto& chainSwitch = harness.board->chainSwitchForTesting();
    EXPECT_FALSE(chainSwitch.pending);
    EXPECT_EQ(chainSwitch.gain, 1.0f);
    EXPECT_EQ(chainSwitch.currentOrder, (std::array<int, 8> { 7, 6, 5, 4, 3, 2, 1, 0 }));

    const std::vector<float> in(64, 0.3f);
    auto [left, right] = harness.run(in, &in, 64);
    // Exact equality, so even a gain slightly below 1 in the first block would fail.
    EXPECT_EQ(left, in) << "no fade after a preparation";
}
} // namespace
