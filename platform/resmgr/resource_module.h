// The platform's part of the resource library: loading one resource module
// from a path and finding a string-table block in it. On Windows a module is a
// resource-only DLL mapped as an image resource; elsewhere it is a .res file read
// into memory.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace qolrm {

// A path as the platform's file functions take it: UTF-16 on Windows, bytes
// (UTF-8) elsewhere.
#ifdef _WIN32
using PathString = std::wstring;
#else
using PathString = std::string;
#endif

// The extension that the pattern's %X stands for.
extern const WCHAR kModuleExtension[];

// The folder of `module`'s file, ending with a separator; empty when it cannot
// be told.
PathString ModuleFolder(HINSTANCE module);
// A file name (or path) from the expanded pattern, in the platform's form.
PathString ToPath(const std::u16string& name);
// True when `name` is a full path, which then stands without the folder.
bool IsFullPath(const std::u16string& name);

struct ResourceModule;
// Null when the file is missing or is not a resource module.
ResourceModule* LoadResourceModule(const PathString& path);
void FreeResourceModule(ResourceModule* module);
// The instance handle that stands for the module, for DialogBoxParamA.
HINSTANCE ModuleInstance(const ResourceModule& module);
// The bytes of string-table block `block` (ids block*16-16 to block*16-1);
// empty when the module has none.
std::span<const std::byte> FindStringBlock(const ResourceModule& module, WORD block);
// The numbers of every string-table block the module holds.
std::vector<WORD> StringBlocks(const ResourceModule& module);

// The user's default language (what locale 1024 stands for).
WORD UserDefaultLanguage();

}  // namespace qolrm
