#include "files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "codepages.h"
#include "kernel.h"
#include "objects.h"
#include "test_hooks.h"

namespace {

// The path's bytes are the file system's (no conversion from the ANSI code
// page); only its separators change.
std::string PosixPath(LPCSTR path) { return Win32SlashedPath(path); }

// Win32 tells a missing file (the folder is there) from a missing folder.
bool ParentExists(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameIgnoringCase(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::string::size_type first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    std::string::size_type last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string WithoutQuotes(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // key, value
};

// The sections of an INI file in file order; false when it cannot be read. A
// bare file name is looked for in the Windows directory, as Win32 does.
bool ReadIniFile(LPCSTR fileName, std::vector<IniSection>& sections) {
    std::string path = PosixPath(fileName);
    if (path.find('/') == std::string::npos) {
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectoryA(windows, sizeof windows);
        if (length == 0 || length >= sizeof windows) return false;
        path = std::string(windows) + "/" + path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string text = contents.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // UTF-8 mark
    std::istringstream lines(text);
    std::string line;
    IniSection* current = nullptr;
    while (std::getline(lines, line)) {
        std::string trimmed = Trimmed(line);
        if (trimmed.empty()) continue;
        if (trimmed[0] == '[') {
            std::string::size_type close = trimmed.find(']');
            sections.push_back({Trimmed(trimmed.substr(1, close == std::string::npos ? std::string::npos
                                                                                       : close - 1)),
                                {}});
            current = &sections.back();
        } else if (current) {
            std::string::size_type equals = trimmed.find('=');
            if (equals == std::string::npos)
                current->entries.emplace_back(trimmed, std::string());
            else
                current->entries.emplace_back(Trimmed(trimmed.substr(0, equals)),
                                              Trimmed(trimmed.substr(equals + 1)));
        }
    }
    return true;
}

// Copies `text` cut to size-1 characters; returns the characters copied.
DWORD CopyCut(const std::string& text, LPSTR out, DWORD size) {
    DWORD n = static_cast<DWORD>(text.size() < size ? text.size() : size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

// Writes names as a double-NUL-terminated list; a list that does not fit is
// cut and ends with two NULs within `size`, and size-2 is returned, as Win32.
DWORD CopyNameList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        if (used + name.size() + 2 > size) {
            DWORD room = size - 2 - used;
            std::memcpy(out + used, name.data(), room);
            out[size - 2] = '\0';
            out[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(out + used, name.c_str(), name.size() + 1);
        used += static_cast<DWORD>(name.size()) + 1;
    }
    out[used] = '\0';
    return used;
}

UINT CopyDirectory(const char* variable, const char* fallback, LPSTR buffer, UINT size) {
    const char* value = std::getenv(variable);
    std::string directory = value && *value ? value : fallback;
    if (directory.size() + 1 > size) return static_cast<UINT>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}

// A section: memory shared by every view, through a memory file descriptor.
// Its name can be opened while a handle to it is open; views keep the memory.
struct Section {
    int fd = -1;
    uint64_t size = 0;
    DWORD protect = PAGE_READWRITE;
    std::string name;
    int handles = 0;  // guarded by sectionsLock
    ~Section() {
        if (fd >= 0) close(fd);
    }
};

// A handle to a section, with the access it was opened with. Whoever makes one
// has counted it in `handles` under sectionsLock.
struct SectionHandle : Win32Object {
    std::shared_ptr<Section> section;
    DWORD access;
    SectionHandle(std::shared_ptr<Section> s, DWORD a) : section(std::move(s)), access(a) {}
    ~SectionHandle() override;
};

struct View {
    std::shared_ptr<Section> section;
    size_t length;
};

std::mutex sectionsLock;
std::map<std::string, std::shared_ptr<Section>> namedSections;
bool failFileMappings = false;  // guarded by sectionsLock
std::map<const void*, View> views;

// The last handle takes the name away, as Win32 does.
SectionHandle::~SectionHandle() {
    std::lock_guard<std::mutex> guard(sectionsLock);
    if (--section->handles == 0 && !section->name.empty()) {
        auto found = namedSections.find(section->name);
        if (found != namedSections.end() && found->second == section) namedSections.erase(found);
    }
}

}  // namespace

extern "C" {

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info;
    std::string posixPath = PosixPath(path);
    if (!path || stat(posixPath.c_str(), &info) != 0) {
        SetLastError(ParentExists(posixPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (access(posixPath.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

DWORD GetPrivateProfileStringA(LPCSTR sectionName, LPCSTR keyName, LPCSTR defaultValue,
                               LPSTR returned, DWORD size, LPCSTR fileName) {
    if (!returned || size == 0) return 0;
    std::string fallback = defaultValue ? defaultValue : "";
    fallback.erase(fallback.find_last_not_of(' ') + 1);
    std::vector<IniSection> sections;
    if (!fileName || !ReadIniFile(fileName, sections)) return CopyCut(fallback, returned, size);
    if (!sectionName) {
        std::vector<std::string> names;
        for (const IniSection& section : sections) names.push_back(section.name);
        return CopyNameList(names, returned, size);
    }
    const IniSection* section = nullptr;
    for (const IniSection& candidate : sections)
        if (SameIgnoringCase(candidate.name, sectionName)) {
            section = &candidate;
            break;
        }
    if (!keyName) {
        std::vector<std::string> keys;
        if (section)
            for (const auto& entry : section->entries) keys.push_back(entry.first);
        return CopyNameList(keys, returned, size);
    }
    if (section)
        for (const auto& entry : section->entries)
            if (SameIgnoringCase(entry.first, keyName))
                return CopyCut(WithoutQuotes(entry.second), returned, size);
    return CopyCut(fallback, returned, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return CopyDirectory("VIMDEST_WINDOWS_DIR", "/etc", buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return CopyDirectory("VIMDEST_SYSTEM_DIR", "/usr/lib", buffer, size);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);  // only memory-backed sections here
        return nullptr;
    }
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    DWORD access = protect == PAGE_READONLY ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
    if (size == 0 || (protect != PAGE_READONLY && protect != PAGE_READWRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Section> section;
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(sectionsLock);
        if (failFileMappings) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (name && *name) {
            auto found = namedSections.find(name);
            if (found != namedSections.end()) section = found->second;
        }
        if (section) {
            existed = true;
        } else {
            section = std::make_shared<Section>();
            // Whole pages, as Win32 gives: a view may reach the end of the
            // section's last page.
            size = (size + 4095) / 4096 * 4096;
            section->fd = memfd_create(name && *name ? name : "section", MFD_CLOEXEC);
            if (section->fd < 0 || ftruncate(section->fd, static_cast<off_t>(size)) != 0) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            section->size = size;
            section->protect = protect;
            if (name && *name) {
                section->name = name;
                namedSections[name] = section;
            }
        }
        ++section->handles;
    }
    HANDLE handle = Win32NewHandle(std::make_shared<SectionHandle>(section, access));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL, LPCSTR name) {
    std::shared_ptr<Section> section;
    {
        std::lock_guard<std::mutex> guard(sectionsLock);
        auto found = name ? namedSections.find(name) : namedSections.end();
        if (found == namedSections.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        section = found->second;
        if (section->protect == PAGE_READONLY && (desiredAccess & FILE_MAP_WRITE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        ++section->handles;
    }
    return Win32NewHandle(std::make_shared<SectionHandle>(section, desiredAccess));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytesToMap) {
    std::shared_ptr<SectionHandle> handle =
        std::dynamic_pointer_cast<SectionHandle>(Win32HandleObject(mapping));
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::shared_ptr<Section>& section = handle->section;
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
    if (write && !(handle->access & FILE_MAP_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset % 65536 != 0) {  // the allocation granularity of Windows
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= section->size || bytesToMap > section->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    size_t length = bytesToMap ? bytesToMap : static_cast<size_t>(section->size - offset);
    void* address = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                         section->fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(sectionsLock);
    views[address] = View{section, length};
    return address;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    View view;
    {
        std::lock_guard<std::mutex> guard(sectionsLock);
        auto found = views.find(baseAddress);
        if (found == views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(found->second);
        views.erase(found);
    }
    munmap(const_cast<void*>(baseAddress), view.length);
    return TRUE;  // `view` releases its hold on the section here
}
}

void Win32FailFileMappings(bool fail) {
    std::lock_guard<std::mutex> guard(sectionsLock);
    failFileMappings = fail;
}
