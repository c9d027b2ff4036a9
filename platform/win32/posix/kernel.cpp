#include "kernel.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "codepages.h"
#include "objects.h"

namespace {
thread_local DWORD lastError = 0;
UINT errorMode = 0;

// Handles of the layer's kernel objects. A handle value is a number of its own
// (never an address), so a stale handle names no object instead of freed memory.
std::mutex objectsLock;
std::map<HANDLE, std::shared_ptr<Win32Object>> objects;
uintptr_t lastHandleValue = 0x1000;

std::string ExecutableDirectory() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return std::string();
    return std::string(path, slash - path);
}

// "dir\\name.dll" -> "dir/libname.so"; "libx.so" and other names stay as given.
std::string PosixLibraryName(const char* fileName) {
    std::string name = Win32SlashedPath(fileName);
    std::string::size_type slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base = "lib" + base.substr(0, base.size() - 4) + ".so";
    return dir + base;
}
}  // namespace

extern "C" {

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

UINT SetErrorMode(UINT mode) {
    UINT previous = errorMode;
    errorMode = mode;
    return previous;
}

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE, DWORD) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = PosixLibraryName(fileName);
    void* handle = nullptr;
    if (name.find('/') == std::string::npos) {
        std::string besideProgram = ExecutableDirectory() + "/" + name;
        handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryA(LPCSTR fileName) { return LoadLibraryExA(fileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return dlclose(module) == 0;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    void* handle = module ? static_cast<void*>(module) : dlopen(nullptr, RTLD_NOW);
    void* symbol = dlsym(handle, procName);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string path;
    if (!module) {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) path.assign(buf, n);
    } else {
        struct link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
        if (path.empty()) {
            char buf[4096];
            ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
            if (n > 0) path.assign(buf, n);
        }
    }
    if (size == 0) return 0;
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    std::string name = PosixLibraryName(moduleName);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);  // GetModuleHandle takes no reference
    return static_cast<HMODULE>(handle);
}

BOOL CloseHandle(HANDLE object) {
    if (Win32CloseObjectHandle(object)) return TRUE;
    return object != nullptr && object != INVALID_HANDLE_VALUE;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(value);
    if (!buffer || length >= size) return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}

PVOID SecureZeroMemory(PVOID destination, SIZE_T count) {
    if (count) explicit_bzero(destination, count);
    return destination;
}

DWORD GetTickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

void Sleep(DWORD milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) { return std::strcpy(dst, src ? src : ""); }

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxCount) {
    if (maxCount <= 0) return dst;
    int i = 0;
    for (; src && i < maxCount - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) { return std::strcat(dst, src ? src : ""); }

int lstrcmpA(LPCSTR a, LPCSTR b) {
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
    int n = std::vsnprintf(out, 1024, format, args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return n > 1023 ? 1024 : n;  // Wine's count for a cut text
}

int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(out, format, args);
    va_end(args);
    return n;
}
}

HMODULE Win32ModuleOfAddress(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return static_cast<HMODULE>(handle);
}

HANDLE Win32NewHandle(std::shared_ptr<Win32Object> object) {
    std::lock_guard<std::mutex> guard(objectsLock);
    lastHandleValue += 4;  // Win32 handle values are multiples of 4
    HANDLE handle = reinterpret_cast<HANDLE>(lastHandleValue);
    objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<Win32Object> Win32HandleObject(HANDLE handle) {
    std::lock_guard<std::mutex> guard(objectsLock);
    auto found = objects.find(handle);
    return found == objects.end() ? nullptr : found->second;
}

bool Win32CloseObjectHandle(HANDLE handle) {
    std::shared_ptr<Win32Object> released;  // destroyed outside the lock
    std::lock_guard<std::mutex> guard(objectsLock);
    auto found = objects.find(handle);
    if (found == objects.end()) return false;
    released = std::move(found->second);
    objects.erase(found);
    return true;
}
