#include "tests/support/NoProxy.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    quorvane_test::useTemporaryHome();
    quorvane_test::clearProxyVariables();
    // No update check reaches the network; the tests that need one clear this.
    setenv("TOVREL_NO_UPDATE_CHECK", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
