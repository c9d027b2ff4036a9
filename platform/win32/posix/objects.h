// Kernel objects of the POSIX layer (file mappings and the like) behind HANDLE
// values. Internal to the layer: not part of the Win32 subset the code sees.
#pragma once
#include <memory>

#include "types.h"

class Win32Object {
public:
    virtual ~Win32Object() = default;
};

// A new handle that keeps `object` alive until CloseHandle.
HANDLE Win32NewHandle(std::shared_ptr<Win32Object> object);
// The object behind a handle, or null when the handle names none.
std::shared_ptr<Win32Object> Win32HandleObject(HANDLE handle);
// Drops the handle; false when it names no object of the layer.
bool Win32CloseObjectHandle(HANDLE handle);
