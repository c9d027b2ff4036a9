// Every heap allocation of the plug-in goes through these few functions, so
// that a failed allocation is reported as code 2 on every path and tests can
// make the k-th allocation fail to prove that nothing leaks when it does.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

// Zeroed bytes, or null when the allocation fails (or is made to fail).
void* AllocateBytes(size_t size);
void FreeBytes(void* block);
// A heap copy of a NUL-terminated text; null for a null text or a failure.
char* CopyText(const char* text);
// Wipes a whole block from AllocateBytes, whatever its size, then frees it: for
// blocks handed back by the host, whose size the plug-in no longer knows.
void FreeSecretBytes(void* block);

// Failure injection: true when the next allocation is to fail.
bool AllocationShouldFail();

template <typename T, typename... Args>
T* NewObject(Args&&... args) {
    if (AllocationShouldFail()) return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// For tests: from now on, allocation number `failAt` (1 is the next one) fails;
// 0 turns failure injection off. AllocationsCounted tells how many allocations
// were made since the last call to FailAllocationAt.
void FailAllocationAt(long failAt);
long AllocationsCounted();
