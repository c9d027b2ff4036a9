#include "base/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/wipe.h"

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

void FreeSecretBytes(void* block) {
    if (!block) return;
#ifdef _WIN32
    SecureZeroMemory(block, _msize(block));
#else
    SecureZeroMemory(block, malloc_usable_size(block));
#endif
    std::free(block);
}
