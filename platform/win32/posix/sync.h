// Kernel32 subset for the POSIX build: named mutexes and waiting on them.
#pragma once
#include "types.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

extern "C" {
// Mutexes shared by name within the process, owned by a thread as on Windows:
// the owner may wait again (it then releases as often), another thread waits
// until it is released. Creating a name that exists opens that mutex and sets
// ERROR_ALREADY_EXISTS. A mutex whose owner thread ended without releasing it
// is not detected here (Windows would report WAIT_ABANDONED).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// Mutex handles only; WAIT_FAILED for any other handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
}
