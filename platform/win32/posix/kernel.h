// Kernel32 subset for the POSIX build: modules, last error, error mode and the
// ANSI string functions.
#pragma once
#include <cstdarg>
#include "types.h"

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD error);
UINT SetErrorMode(UINT mode);

// LoadLibraryA("name.dll") loads "libname.so": first beside the running
// program, then where the dynamic loader looks (LD_LIBRARY_PATH). A name with a
// directory is loaded from there, with the same renaming of its last part.
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Null gives the running program. The module's path as the loader has it.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE GetModuleHandleA(LPCSTR moduleName);
// The variable's value and its length; the size needed (NUL included) when the
// buffer is too small; 0 and ERROR_ENVVAR_NOT_FOUND when it is not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL CloseHandle(HANDLE object);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// Zeroes `count` bytes in a way the compiler keeps even when the memory is
// freed next (explicit_bzero); gives `destination` back.
PVOID SecureZeroMemory(PVOID destination, SIZE_T count);

int lstrlenA(LPCSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxCount);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
// At most 1024 bytes including the NUL, as Win32's wsprintfA.
int wsprintfA(LPSTR out, LPCSTR format, ...);
int wvsprintfA(LPSTR out, LPCSTR format, va_list args);
}

// The module that holds the code at this address (the POSIX stand-in for the
// instance handle a DLL receives in DllMain).
HMODULE Win32ModuleOfAddress(const void* address);
