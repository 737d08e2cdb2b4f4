#pragma once

// Buffers of the convolutional networks (internal): cache-line aligned floats, and the dilated
// history ring that lets a convolution read its delayed taps without copying per block.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace neural
{
// The convolutional networks process chunks of at most this many samples, which keeps every
// layer's working set in the first-level cache; their rings are sized for it.
inline constexpr int namRingChunk = 64;

template <typename T>
struct NamAlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    NamAlignedAllocator() = default;
    template <typename U>
    NamAlignedAllocator(const NamAlignedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }

    template <typename U>
    bool operator==(const NamAlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};

using NamFloats = std::vector<float, NamAlignedAllocator<float>>;

// The history of one signal (its columns ld floats apart), long enough for reads
// `span` samples back from every column of a chunk of up to maxChunk samples. Every column is
// stored twice, L columns apart, so any window of up to L columns is contiguous.
class NamRing
{
public:
    void allocate(int ld, int span, int maxChunk)
    {
        stride = ld;
        length = span + maxChunk;
        data.assign(static_cast<std::size_t>(stride) * 2 * static_cast<std::size_t>(length), 0.0f);
        settled.assign(static_cast<std::size_t>(stride), 0.0f);
        position = 0;
    }

    int ld() const noexcept { return stride; }

    // Where the current chunk's columns go; call written(n) once they are there.
    float* current() noexcept { return column(position); }
    const float* current() const noexcept { return column(position); }

    // Mirrors the n columns just written at current().
    void written(int n) noexcept
    {
        const int inFirst = std::min(n, length - position);
        copyColumns(column(position + length), column(position), inFirst);
        if (n > inFirst)
            copyColumns(column(0), column(length), n - inFirst);
    }

    // The current chunk's columns delayed by `delay` samples (0 ≤ delay ≤ span).
    const float* delayed(int delay) const noexcept
    {
        int start = position - delay;
        if (start < 0)
            start += length;
        return column(start);
    }

    void advance(int n) noexcept { position = (position + n) % length; }

    void clear() noexcept { std::fill(data.begin(), data.end(), 0.0f); }

    // The newest column stands for the settled state (all columns equal once settled).
    void captureSettled() noexcept
    {
        if (!data.empty())
            std::memcpy(settled.data(), delayed(1), sizeof(float) * static_cast<std::size_t>(stride));
    }

    void restoreSettled() noexcept
    {
        for (int c = 0; c < 2 * length; ++c)
            std::memcpy(column(c), settled.data(), sizeof(float) * static_cast<std::size_t>(stride));
    }

private:
    float* column(int index) noexcept { return data.data() + static_cast<std::ptrdiff_t>(index) * stride; }
    const float* column(int index) const noexcept
    {
        return data.data() + static_cast<std::ptrdiff_t>(index) * stride;
    }

    void copyColumns(float* to, const float* from, int count) noexcept
    {
        if (count > 0)
            std::memcpy(to, from, sizeof(float) * static_cast<std::size_t>(stride) * static_cast<std::size_t>(count));
    }

    NamFloats data;
    NamFloats settled;
    int stride = 1;
    int length = 1;
    int position = 0;
};
} // namespace neural
