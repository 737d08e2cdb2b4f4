#pragma once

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

    // False where the allocator can't be counted (sanitizer builds): skip, don't pass.
    static bool counts();

private:
    std::int64_t start;
};

// Allocations made by the calling thread since it started.
std::int64_t allocationsOnThisThread();
} // namespace quorvane_test

// Fails the test when STATEMENT allocates on this thread; skips it in sanitizer builds.
#define EXPECT_NO_ALLOCATION(statement)                                                       \
    do                                                                                          \
    {                                                                                           \
        quorvane_test::AllocationGuard quorvaneAllocationGuard_;                                \
        statement;                                                                              \
        if (quorvane_test::AllocationGuard::counts())                                           \
        {                                                                                       \
            EXPECT_EQ(quorvaneAllocationGuard_.count(), 0) << "allocated in: " #statement;      \
        }                                                                                       \
    } while (false)
