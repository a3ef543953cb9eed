#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace zorvik::assets {

// Memory for a bundle's bytes. Large blocks come straight from the system, page-aligned and populated in one
// call: a 256 MiB bundle would otherwise take 65,536 page faults, which cost more than reading it. Elements
// are not zero-filled first, since the read overwrites them.
template <typename T> struct BundleAllocator {
    using value_type = T;
    static constexpr std::size_t LargeBlock = std::size_t{1} << 20;

    BundleAllocator() = default;
    template <typename U> BundleAllocator(const BundleAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        std::size_t bytes = count * sizeof(T);
        if (bytes < LargeBlock)
            return static_cast<T*>(::operator new(bytes));
        void* block =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        std::size_t bytes = count * sizeof(T);
        if (bytes < LargeBlock)
            ::operator delete(block);
        else
            ::munmap(block, bytes);
    }
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const BundleAllocator&, const BundleAllocator&) = default;
};

using BundleBytes = std::vector<std::uint8_t, BundleAllocator<std::uint8_t>>;

} // namespace zorvik::assets
