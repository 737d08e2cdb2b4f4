#include "tests/support/NoProxy.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quorvane_test::useTemporaryHome();
    quorvane_test::clearProxyVariables();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
