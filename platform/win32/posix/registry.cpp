#include "registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codepage.h"
#include "codepages.h"
#include "kernel.h"
#include "objects.h"

namespace {

std::string Folded(const std::string& text) { return Win32FoldedName(text); }

struct Value {
    DWORD type;
    std::vector<BYTE> data;
};

struct Key {
    // Children and values by their case-folded names.
    std::map<std::string, std::shared_ptr<Key>> children;
    std::map<std::string, Value> values;
    bool deleted = false;
};

struct OpenKey : Win32Object {
    std::shared_ptr<Key> key;
    REGSAM access;
    OpenKey(std::shared_ptr<Key> k, REGSAM a) : key(std::move(k)), access(a) {}
};

std::mutex registryLock;

// The four predefined roots, made once and never replaced.
std::shared_ptr<Key> PredefinedKey(HKEY key) {
    static const std::shared_ptr<Key> roots[4] = {std::make_shared<Key>(), std::make_shared<Key>(),
                                                  std::make_shared<Key>(), std::make_shared<Key>()};
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
    if (value < 0x80000000u || value > 0x80000003u) return nullptr;
    return roots[value - 0x80000000u];
}

// The key a handle names and the access it was opened with. Callers hold the lock.
LSTATUS Resolve(HKEY handle, std::shared_ptr<Key>& key, REGSAM& access) {
    if (std::shared_ptr<Key> root = PredefinedKey(handle)) {
        key = root;
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::shared_ptr<OpenKey> open = std::dynamic_pointer_cast<OpenKey>(Win32HandleObject(handle));
    if (!open) return ERROR_INVALID_HANDLE;
    if (open->key->deleted) return ERROR_KEY_DELETED;
    key = open->key;
    access = open->access;
    return ERROR_SUCCESS;
}

std::vector<std::string> PathParts(LPCSTR path) {
    std::vector<std::string> parts;
    std::string part;
    // Split at each "\" that is a character of its own, not a trail byte.
    for (const char* p = path ? path : "";;) {
        const char* next = CharNextA(p);
        if ((next - p == 1 && *p == '\\') || *p == '\0') {
            if (!part.empty()) parts.push_back(Folded(part));
            part.clear();
            if (*p == '\0') break;
        } else {
            part.append(p, next);
        }
        p = next;
    }
    return parts;
}

// Walks `parts` down from `key`; creates missing keys when `create` is set.
std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, const std::vector<std::string>& parts,
                          bool create, bool* created) {
    for (const std::string& part : parts) {
        auto found = key->children.find(part);
        if (found == key->children.end()) {
            if (!create) return nullptr;
            found = key->children.emplace(part, std::make_shared<Key>()).first;
            if (created) *created = true;
        }
        key = found->second;
    }
    return key;
}

void MarkDeleted(Key& key) {
    key.deleted = true;
    for (auto& child : key.children) MarkDeleted(*child.second);
    key.children.clear();
    key.values.clear();
}

// Deletes the key that `parts` (one at least) name below `base`, and what is
// below it; a key with subkeys only when `withSubkeys` is set.
LSTATUS DeleteKey(const std::shared_ptr<Key>& base, std::vector<std::string> parts, bool withSubkeys) {
    std::string last = parts.back();
    parts.pop_back();
    std::shared_ptr<Key> parent = Walk(base, parts, false, nullptr);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto found = parent->children.find(last);
    if (found == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    if (!withSubkeys && !found->second->children.empty()) return ERROR_ACCESS_DENIED;
    MarkDeleted(*found->second);
    parent->children.erase(found);
    return ERROR_SUCCESS;
}

LSTATUS OpenOrCreate(HKEY handle, LPCSTR subKey, REGSAM access, PHKEY result, bool create,
                     LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Key> opened;
    bool created = false;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        std::shared_ptr<Key> base;
        REGSAM baseAccess;
        if (LSTATUS status = Resolve(handle, base, baseAccess)) return status;
        opened = Walk(base, PathParts(subKey), create, &created);
    }
    if (!opened) return ERROR_FILE_NOT_FOUND;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = static_cast<HKEY>(Win32NewHandle(std::make_shared<OpenKey>(opened, access)));
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return OpenOrCreate(key, subKey, access, result, false, nullptr);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    return OpenOrCreate(key, subKey, access, result, true, disposition);
}

LSTATUS RegQueryValueExA(HKEY handle, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(registryLock);
    std::shared_ptr<Key> key;
    REGSAM access;
    if (LSTATUS status = Resolve(handle, key, access)) return status;
    if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto found = key->values.find(Folded(valueName ? valueName : ""));
    if (found == key->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    if (type) *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (!dataSize) return ERROR_SUCCESS;
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::copy(value.data.begin(), value.data.end(), data);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY handle, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(registryLock);
    std::shared_ptr<Key> key;
    REGSAM access;
    if (LSTATUS status = Resolve(handle, key, access)) return status;
    if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Value& value = key->values[Folded(valueName ? valueName : "")];
    value.type = type;
    value.data.assign(data, data + dataSize);
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY handle, LPCSTR subKey) {
    std::vector<std::string> parts = PathParts(subKey);
    if (parts.empty()) return ERROR_ACCESS_DENIED;  // a key cannot delete itself here
    std::lock_guard<std::mutex> guard(registryLock);
    std::shared_ptr<Key> base;
    REGSAM access;
    if (LSTATUS status = Resolve(handle, base, access)) return status;
    return DeleteKey(base, std::move(parts), false);
}

LSTATUS RegDeleteTreeA(HKEY handle, LPCSTR subKey) {
    std::lock_guard<std::mutex> guard(registryLock);
    std::shared_ptr<Key> base;
    REGSAM access;
    if (LSTATUS status = Resolve(handle, base, access)) return status;
    std::vector<std::string> parts = PathParts(subKey);
    if (parts.empty()) {
        for (auto& child : base->children) MarkDeleted(*child.second);
        base->children.clear();
        base->values.clear();
        return ERROR_SUCCESS;
    }
    return DeleteKey(base, std::move(parts), true);
}

LSTATUS RegCloseKey(HKEY key) {
    if (PredefinedKey(key)) return ERROR_SUCCESS;
    if (!std::dynamic_pointer_cast<OpenKey>(Win32HandleObject(key))) return ERROR_INVALID_HANDLE;
    Win32CloseObjectHandle(key);
    return ERROR_SUCCESS;
}
}
