/*
 * Defines the float vector that holds the layers' weights, history and state, with storage
 * starting on a 64-byte boundary.
 */
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace neural::aida
{
// Cache-line aligned storage, so that the kernels' vector loads never straddle two lines.
template <typename T>
struct CacheAlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    CacheAlignedAllocator() = default;
    template <typename U>
    CacheAlignedAllocator(const CacheAlignedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    // Memory from the aligned operator new must be released with the same alignment.
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }

    template <typename U>
    bool operator==(const CacheAlignedAllocator<U>&) const noexcept
    {
        // The allocator has no state, so one instance can free what another allocated, and
        // containers can hand over storage when moved.
        return true;
    }
};

using Buffer = std::vector<float, CacheAlignedAllocator<float>>;
} // namespace neural::aida
