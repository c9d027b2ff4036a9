// Wiping memory that held a secret (a password, its base64, a file that holds
// one), the same way in the plug-in, the host and the mail system: every wipe
// is SecureZeroMemory, Windows' own (an inline loop through a volatile pointer)
// or the POSIX layer's (explicit_bzero, in its shared library), both of which
// the compiler keeps though the memory is freed right after.
#pragma once
#include <algorithm>
#include <cstddef>

#include "platform/win32/win32.h"

// Zeroes the elements a contiguous container (a vector, a string) holds.
template <typename Container>
void WipeElements(Container& items) {
    if (items.size() > 0) SecureZeroMemory(items.data(), items.size() * sizeof(*items.data()));
}

// Zeroes every character a string's buffer has room for, past its end too
// (where a shorter text left part of a longer one), and empties it.
template <typename String>
void WipeString(String& text) {
    text.resize(text.capacity());
    WipeElements(text);
    text.clear();
}

// Appends `count` characters. A string that has to grow moves to its larger
// buffer here, and the buffer it leaves is wiped before it is freed (a growing
// std::string frees its old buffer as it is).
template <typename String>
void AppendWiped(String& text, const typename String::value_type* items, size_t count) {
    if (count > text.capacity() - text.size()) {
        String larger;
        larger.reserve(std::max(text.capacity() * 2, text.size() + count));
        larger.append(text);
        WipeString(text);
        text.swap(larger);  // `larger` now holds the wiped buffer, freed as it goes
    }
    text.append(items, count);
}
