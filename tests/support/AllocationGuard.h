#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvane_test
{
// Counts the heap allocations of the calling thread (malloc, calloc, realloc, the aligned
// forms and therefore every operator new) between its construction and count().
// The counting hooks are in this test support library; sanitizer builds replace the
// allocator themselves, so there the guard is inactive and counts() reports false.
class AllocationGuard
{
public:
    AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    // Allocations made by this thread since the guard was made (or last reset).
    std::int64_t count() const;
    void reset();

    // False where the allocator can't be counted (sanitizer builds): the checks below then
    // report the test skipped instead of passing it.
    static bool counts();

private:
    std::int64_t start;
};

// Allocations made by the calling thread since it started.
std::int64_t allocationsOnThisThread();
} // namespace quorvane_test

// Marks the running test skipped without leaving it, so that its other checks still run.
#define QUORVANE_NOTE_ALLOCATIONS_UNCOUNTED()                                                    \
    GTEST_MESSAGE_AT_(__FILE__, __LINE__, "allocations are not counted in sanitizer builds",    \
                      ::testing::TestPartResult::kSkip)

// Expects COUNT allocations to be none; reports a skip where allocations aren't counted.
// Takes a streamed message like the EXPECT macros.
#define EXPECT_NO_ALLOCATIONS(count)                                                           \
    switch (0)                                                                                  \
    case 0:                                                                                     \
    default:                                                                                    \
        if (! quorvane_test::AllocationGuard::counts())                                         \
            QUORVANE_NOTE_ALLOCATIONS_UNCOUNTED();                                              \
        else                                                                                    \
            EXPECT_EQ((count), 0)

// Fails the test when STATEMENT allocates on this thread; reports a skip in sanitizer builds.
#define EXPECT_NO_ALLOCATION(statement)                                                       \
    do                                                                                          \
    {                                                                                           \
        quorvane_test::AllocationGuard quorvaneAllocationGuard_;                                \
        statement;                                                                              \
        EXPECT_NO_ALLOCATIONS(quorvaneAllocationGuard_.count()) << "allocated in: " #statement; \
    } while (false)
