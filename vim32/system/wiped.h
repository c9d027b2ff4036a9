// Memory that held a secret (the right password) is overwritten before it is
// freed: an allocator for the strings and containers that may hold one. A
// string is wiped in place with WipeString (platform/win32/wipe.h).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/win32/wipe.h"

namespace vim32 {

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        SecureZeroMemory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const WipingAllocator<U>&) const noexcept {
        return false;
    }
};

// Every buffer it grows out of or frees is wiped. The characters of a short
// one live inside the object itself: WipeString them before it goes.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

}  // namespace vim32
