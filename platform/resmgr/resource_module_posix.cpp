#include <cstdio>
#include <new>
#include <vector>

#include "platform/resmgr/resource_data.h"
#include "platform/resmgr/resource_module.h"

namespace qolrm {

const WCHAR kModuleExtension[] = u"res";

namespace {

// A resource module is a few kilobytes; anything far larger is not one.
constexpr long kMaxModuleSize = 16L << 20;

bool ReadWholeFile(const std::string& path, std::vector<std::byte>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxModuleSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

}  // namespace

PathString ModuleFolder(HINSTANCE module) {
    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return PathString();
    PathString full(path, n);
    size_t slash = full.rfind('/');
    return slash == PathString::npos ? PathString() : full.substr(0, slash + 1);
}

PathString ToPath(const std::u16string& name) {
    if (name.empty()) return PathString();
    int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0) return PathString();
    PathString path(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), path.data(), n, nullptr, nullptr);
    return path;
}

bool IsFullPath(const std::u16string& name) { return !name.empty() && name[0] == u'/'; }

// The file's bytes and its parsed entries, which point into them.
struct ResourceModule {
    std::vector<std::byte> bytes;
    std::vector<ResEntry> entries;
};

ResourceModule* LoadResourceModule(const PathString& path) {
    ResourceModule* module = new (std::nothrow) ResourceModule;
    if (!module) return nullptr;
    try {
        if (ReadWholeFile(path, module->bytes) && ParseResFile(module->bytes, module->entries)) return module;
    } catch (const std::bad_alloc&) {
    }
    delete module;
    return nullptr;
}

void FreeResourceModule(ResourceModule* module) { delete module; }

// No window system here, so nothing takes the handle but our own calls; it
// stands for the module's address.
HINSTANCE ModuleInstance(const ResourceModule& module) {
    return reinterpret_cast<HINSTANCE>(const_cast<ResourceModule*>(&module));
}

std::span<const std::byte> FindStringBlock(const ResourceModule& module, WORD block) {
    constexpr uint16_t kStringTable = 6;  // RT_STRING
    for (const ResEntry& entry : module.entries)
        if (entry.type.Matches(kStringTable) && entry.name.Matches(block)) return entry.data;
    return {};
}

std::vector<WORD> StringBlocks(const ResourceModule& module) {
    constexpr uint16_t kStringTable = 6;  // RT_STRING
    std::vector<WORD> blocks;
    for (const ResEntry& entry : module.entries)
        if (entry.type.Matches(kStringTable) && entry.name.isOrdinal) blocks.push_back(entry.name.ordinal);
    return blocks;
}

WORD UserDefaultLanguage() { return GetUserDefaultLangID(); }

}  // namespace qolrm
