#include "sync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kernel.h"
#include "objects.h"

namespace {

struct Mutex {
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    unsigned count = 0;
};

struct MutexHandle : Win32Object {
    std::shared_ptr<Mutex> mutex;
    explicit MutexHandle(std::shared_ptr<Mutex> m) : mutex(std::move(m)) {}
};

std::mutex namesLock;
// Weak: a named mutex lives while a handle holds it, as on Windows.
std::map<std::string, std::weak_ptr<Mutex>> namedMutexes;

std::shared_ptr<Mutex> MutexOf(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<MutexHandle>(Win32HandleObject(handle));
    return object ? object->mutex : nullptr;
}

}  // namespace

extern "C" {

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    std::shared_ptr<Mutex> mutex;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(namesLock);
        if (name && *name) mutex = namedMutexes[name].lock();
        existed = mutex != nullptr;
        if (!mutex) {
            mutex = std::make_shared<Mutex>();
            if (name && *name) namedMutexes[name] = mutex;
        }
    }
    HANDLE handle = Win32NewHandle(std::make_shared<MutexHandle>(mutex));
    // As on Windows, initial ownership is asked for only by the creator.
    if (initialOwner && !existed) WaitForSingleObject(handle, INFINITE);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    std::shared_ptr<Mutex> mutex = MutexOf(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(mutex->lock);
    if (mutex->count == 0 || mutex->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--mutex->count == 0) {
        mutex->owner = std::thread::id();
        mutex->released.notify_one();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<Mutex> mutex = MutexOf(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(mutex->lock);
    auto free = [&] { return mutex->count == 0 || mutex->owner == self; };
    if (milliseconds == INFINITE) {
        mutex->released.wait(guard, free);
    } else if (!mutex->released.wait_for(guard, std::chrono::milliseconds(milliseconds), free)) {
        return WAIT_TIMEOUT;
    }
    mutex->owner = self;
    ++mutex->count;
    return WAIT_OBJECT_0;
}

}  // extern "C"
