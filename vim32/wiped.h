// Memory that held a secret (the right password) is overwritten before it is
// freed: an allocator for the strings and containers that may hold one, and a
// wipe of a string's characters in place.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace vim32 {

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(T); ++i) bytes[i] = 0;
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
// one live inside the object itself: WipeText them before it goes.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Overwrites the characters a string holds and empties it.
template <typename String>
void WipeText(String& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace vim32
