#include "base/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {
long allocationCount = 0;
long failingAllocation = 0;
}  // namespace

bool AllocationShouldFail() {
    ++allocationCount;
    return failingAllocation != 0 && allocationCount == failingAllocation;
}

void FailAllocationAt(long failAt) {
    failingAllocation = failAt;
    allocationCount = 0;
}

long AllocationsCounted() { return allocationCount; }

void* AllocateBytes(size_t size) {
    if (AllocationShouldFail()) return nullptr;
    return std::calloc(1, size ? size : 1);
}

void FreeBytes(void* block) { std::free(block); }

char* CopyText(const char* text) {
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateBytes(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

void WipeBytes(void* block, size_t size) {
    if (!block) return;
    // A volatile pointer keeps the compiler from dropping the stores of a
    // buffer that is about to be freed.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void FreeSecretBytes(void* block) {
    if (!block) return;
#ifdef _WIN32
    WipeBytes(block, _msize(block));
#else
    WipeBytes(block, malloc_usable_size(block));
#endif
    std::free(block);
}
