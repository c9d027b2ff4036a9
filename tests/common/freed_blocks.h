// Searches every block the process frees for a secret, as its bytes and as
// UTF-16LE (the secret is ASCII), through AddressSanitizer's free hook: the
// sanitizer build only. Each block that holds it is handed to the function
// given to InstallFreedBlockSearch, from inside the hook (which does not look
// at the frees that function makes).
#pragma once
#include <sanitizer/allocator_interface.h>

#include <cstring>

namespace freed_blocks {

inline char secret[256];  // NUL-terminated
inline char wideSecret[512];
inline size_t secretSize = 0;
inline void (*found)(void* block) = nullptr;
inline thread_local bool inHook = false;

inline bool Holds(const char* block, size_t size, const char* text, size_t textSize) {
    return textSize > 0 && size >= textSize && memmem(block, size, text, textSize) != nullptr;
}

inline void MallocHook(const volatile void*, size_t) {}  // the sanitizer takes hooks only in pairs

inline void FreeHook(const volatile void* pointer) {
    if (inHook || !pointer || secretSize == 0) return;
    inHook = true;
    void* block = const_cast<void*>(pointer);
    const size_t size = __sanitizer_get_allocated_size(block);
    const char* bytes = static_cast<const char*>(block);
    if (Holds(bytes, size, secret, secretSize) || Holds(bytes, size, wideSecret, 2 * secretSize)) found(block);
    inHook = false;
}

}  // namespace freed_blocks

// Installs the hooks; `found` is called with each freed block that holds the
// secret of the last WatchFreedBlocksFor.
inline bool InstallFreedBlockSearch(void (*found)(void* block)) {
    freed_blocks::found = found;
    return __sanitizer_install_malloc_and_free_hooks(freed_blocks::MallocHook, freed_blocks::FreeHook);
}

// Looks for `text` in the blocks freed from now on, for none once it is
// empty; false (and nothing looked for) when it is longer than 255 bytes.
inline bool WatchFreedBlocksFor(const char* text, size_t size) {
    using namespace freed_blocks;
    secretSize = 0;
    if (size >= sizeof secret) return false;
    std::memcpy(secret, text, size);
    secret[size] = '\0';
    std::memset(wideSecret, 0, sizeof wideSecret);
    for (size_t i = 0; i < size; ++i) wideSecret[2 * i] = secret[i];
    secretSize = size;
    return true;
}

// The secret looked for, NUL-terminated.
inline const char* FreedBlockSecret() { return freed_blocks::secret; }
