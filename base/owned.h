// Owners of what the plug-in allocates: a block or an object goes when its
// owner goes, on every path, so no function frees by hand. They hold what
// AllocateBytes and NewObject give, so failure injection still counts every
// allocation.
#pragma once
#include <memory>
#include <utility>

#include "base/memory.h"

struct FreeBytesDeleter {
    void operator()(void* block) const { FreeBytes(block); }
};

// A block or text from AllocateBytes or CopyText.
template <typename T>
using OwnedBytes = std::unique_ptr<T, FreeBytesDeleter>;
using OwnedText = OwnedBytes<char>;

struct FreeSecretBytesDeleter {
    void operator()(void* block) const { FreeSecretBytes(block); }
};

// A block from AllocateBytes that holds a secret, or comes to: wiped whole
// before it is freed.
template <typename T>
using OwnedSecretBytes = std::unique_ptr<T, FreeSecretBytesDeleter>;

// An object from NewObject (it is made with new, and deleted so).
template <typename T>
using Owned = std::unique_ptr<T>;

template <typename T, typename... Args>
Owned<T> MakeOwned(Args&&... args) {
    return Owned<T>(NewObject<T>(std::forward<Args>(args)...));
}

inline OwnedText CopyOwnedText(const char* text) { return OwnedText(CopyText(text)); }
