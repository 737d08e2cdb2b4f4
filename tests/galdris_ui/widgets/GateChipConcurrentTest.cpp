/*
 * Sets the gate parameter from a second thread and pumps the message loop until the chip shows it,
 * checking that this following opens no gesture.
 */
#include "tests/galdris_ui/widgets/GateChipSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(GateChipConcurrent, AutomationFromAnotherThreadShowsOnTheMessageThread)
{
    galdris_ui_test::ChipRig rig;
    auto& gate = rig.gate();
    const float tight = gate.convertTo0to1(2.0f);
    std::thread host([&gate, tight] { gate.setValueNotifyingHost(tight); });
    host.join();
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return rig.chip.choice == 2; }));
    EXPECT_EQ(rig.gestures.begins.load(), 0);
}
} // namespace
