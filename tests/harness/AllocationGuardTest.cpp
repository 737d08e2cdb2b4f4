/*
 * Checks that an allocation guard counts new and malloc on the thread that made it, and ignores
 * other threads.
 */
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
TEST(AllocationGuard, CountsNewAndMallocOnThisThreadOnly)
{
    if (! quorvane_test::AllocationGuard::counts())
        GTEST_SKIP() << "allocator replaced by a sanitizer";

    quorvane_test::AllocationGuard guard;
    EXPECT_EQ(guard.count(), 0);

    auto owned = std::make_unique<std::vector<int>>(100);
    void* volatile raw = std::malloc(16); // volatile: the pair must not be optimised away
    std::free(raw);
    EXPECT_EQ(guard.count(), 3); // the vector object, its storage, the malloc

    // Starts at -1 so that a thread which never stored its count cannot pass.
    std::int64_t countedThere = -1;
    std::thread other([&countedThere] {
        quorvane_test::AllocationGuard there;
        std::vector<int> elsewhere(1000);
        countedThere = there.count();
    });
    // Drops what creating the std::thread allocated on this thread, leaving only the other
    // thread's work to show up.
    guard.reset();
    other.join();
    EXPECT_EQ(countedThere, 1);
    EXPECT_EQ(guard.count(), 0) << "the other thread's allocations must not count here";
}
} // namespace
