#include "tests/support/AllocationGuard.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef QUORVANE_COUNT_ALLOCATIONS
#define QUORVANE_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Initial-exec TLS in the executable: touching it never allocates.
thread_local std::int64_t threadAllocations = 0;
} // namespace

#if QUORVANE_COUNT_ALLOCATIONS
// glibc lets a program replace malloc and friends; these forward to glibc's own allocator and
// count. Catching malloc (not only operator new) also sees Eigen, FFTW and C libraries.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    ++threadAllocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    ++threadAllocations;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    ++threadAllocations;
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    ++threadAllocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    ++threadAllocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    ++threadAllocations;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free(void* pointer) { __libc_free(pointer); }
}
#endif

namespace quorvane_test
{
std::int64_t allocationsOnThisThread() { return threadAllocations; }

AllocationGuard::AllocationGuard() : start(threadAllocations) {}

std::int64_t AllocationGuard::count() const { return threadAllocations - start; }

void AllocationGuard::reset() { start = threadAllocations; }

bool AllocationGuard::counts() { return QUORVANE_COUNT_ALLOCATIONS != 0; }
} // namespace quorvane_test
