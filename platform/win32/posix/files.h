// Kernel32 subset for the POSIX build: file attributes, profile (INI) files, the
// Windows and system directories, and named file mappings backed by memory.
// Paths may use "\" or "/" as the separator.
#pragma once
#include "types.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0xF001F

extern "C" {
// INVALID_FILE_ATTRIBUTES and ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when
// nothing is there.
DWORD GetFileAttributesA(LPCSTR path);

// Reads key `keyName` of section `sectionName` (both compared ignoring case,
// the first of each that matches counts) from an INI file: the value without
// the blanks around it and without one pair of enclosing quotes, cut to size-1
// characters. A missing section or key, or a file that cannot be read, gives
// `defaultValue` (null: empty) without its trailing blanks. In a file that can
// be read, a null key lists the section's keys and a null section lists the
// sections: each name NUL-terminated, the list ended by a second NUL. Returns
// the number of characters written, NULs inside a list counted, the last not.
// A bare file name (no folder) names a file in the Windows directory.
DWORD GetPrivateProfileStringA(LPCSTR sectionName, LPCSTR keyName, LPCSTR defaultValue,
                               LPSTR returned, DWORD size, LPCSTR fileName);

// The directories that the environment variables VIMDEST_WINDOWS_DIR and
// VIMDEST_SYSTEM_DIR name (by default /etc and /usr/lib). The length copied,
// or the size needed (NUL included) when the buffer is too small.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// Sections backed by memory (file must be INVALID_HANDLE_VALUE), shared by name
// within the process. Creating a name that exists opens that section and sets
// ERROR_ALREADY_EXISTS. A section lives while a handle or a view holds it; each
// view has an address of its own, zero-filled at the section's creation.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
HANDLE OpenFileMappingA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
}
