#include "platform/resmgr/resource_module.h"

#include <new>
#include <utility>

namespace qolrm {

const WCHAR kModuleExtension[] = L"dll";

PathString ModuleFolder(HINSTANCE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return PathString();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return PathString();  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? PathString() : path.substr(0, slash + 1);
}

PathString ToPath(const std::u16string& name) { return PathString(name.begin(), name.end()); }

bool IsFullPath(const std::u16string& name) {
    if (name.size() >= 2 && (name[0] == u'\\' || name[0] == u'/') && (name[1] == u'\\' || name[1] == u'/'))
        return true;  // \\server\share
    return name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
}

// The module handle itself stands for the module: it is what FindResource,
// LoadString and DialogBoxParam take.
struct ResourceModule {
    HMODULE handle;
};

ResourceModule* LoadResourceModule(const PathString& path) {
    // Mapped for its resources only: no code runs, no imports are resolved.
    HMODULE handle =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!handle) return nullptr;
    ResourceModule* module = new (std::nothrow) ResourceModule{handle};
    if (!module) FreeLibrary(handle);
    return module;
}

void FreeResourceModule(ResourceModule* module) {
    if (!module) return;
    FreeLibrary(module->handle);
    delete module;
}

HINSTANCE ModuleInstance(const ResourceModule& module) { return module.handle; }

std::span<const std::byte> FindStringBlock(const ResourceModule& module, WORD block) {
    HRSRC info = FindResourceW(module.handle, MAKEINTRESOURCEW(block), MAKEINTRESOURCEW(6) /* RT_STRING */);
    if (!info) return {};
    HGLOBAL loaded = LoadResource(module.handle, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const std::byte*>(data), SizeofResource(module.handle, info)};
}

namespace {

struct FoundBlocks {
    std::vector<WORD> blocks;
    bool outOfMemory = false;
};

// No exception may leave the callback through the system's frames: running out
// of memory ends the enumeration and is rethrown after it.
BOOL CALLBACK AddStringBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
    FoundBlocks& found = *reinterpret_cast<FoundBlocks*>(context);
    if (!IS_INTRESOURCE(name)) return TRUE;  // a string table's blocks are numbered
    try {
        found.blocks.push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
        return TRUE;
    } catch (const std::bad_alloc&) {
        found.outOfMemory = true;
        return FALSE;
    }
}

}  // namespace

std::vector<WORD> StringBlocks(const ResourceModule& module) {
    FoundBlocks found;
    EnumResourceNamesW(module.handle, MAKEINTRESOURCEW(6) /* RT_STRING */, AddStringBlock,
                       reinterpret_cast<LONG_PTR>(&found));
    if (found.outOfMemory) throw std::bad_alloc();
    return std::move(found.blocks);
}

WORD UserDefaultLanguage() { return GetUserDefaultLangID(); }

}  // namespace qolrm
