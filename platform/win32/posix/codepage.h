// Code pages for the POSIX build: MultiByteToWideChar and WideCharToMultiByte
// for the ANSI code page and UTF-8, with Win32's argument checks, counts and
// last-error values, and the character functions of ANSI text (lead bytes,
// stepping by characters, case).
//
// The ANSI code page (CP_ACP) is 1252, the one Wine reports for an English
// system, unless the environment variable VIMDEST_ANSI_CODE_PAGE names another
// (932, 936, 949, 950, 1250, 1251, 1252 or 65001) when the program starts, or a
// test sets it (test_hooks.h). Conversions are provided for 1252 and UTF-8;
// the double-byte code pages have their lead bytes, character stepping and
// ASCII case mapping so far, and refuse conversions with
// ERROR_INVALID_PARAMETER. Code page 1252 maps as Windows maps it, the five
// bytes that the code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D)
// included: they stand for U+0081 etc. Characters that 1252 cannot hold get Windows' best-fit byte (U+0100 as "A")
// unless WC_NO_BEST_FIT_CHARS is given, else the default character. Ill-formed
// UTF-8 and lone surrogates become U+FFFD, or fail with MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS. Where Windows and Wine differ in details, this layer
// follows Wine, our reference.
//
// Not provided, and refused with ERROR_INVALID_FLAGS for 1252 rather than
// converted differently: MB_COMPOSITE, MB_USEGLYPHCHARS and the
// WC_COMPOSITECHECK family. Code pages other than CP_ACP, CP_THREAD_ACP, 1252
// and CP_UTF8 (the OEM and Mac code pages among them) fail with
// ERROR_INVALID_PARAMETER.
#pragma once
#include "types.h"

typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define ERROR_INVALID_FLAGS 1004L

extern "C" {
UINT GetACP();

// Lead bytes exist in 932 (0x81-0x9F, 0xE0-0xFC) and in 936, 949 and 950
// (0x81-0xFE). UTF-8 has none: as on Windows, IsDBCSLeadByteEx(CP_UTF8, b) is
// FALSE, so CharNextA and CharPrevA step by single bytes when the ANSI code page
// is UTF-8; text in UTF-8 must be stepped by its own rules.
BOOL IsDBCSLeadByte(BYTE testChar);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
// The next character: two bytes after a lead byte that a byte other than NUL
// follows, else one; at the NUL, the NUL itself.
LPSTR CharNextA(LPCSTR current);
LPSTR CharNextExA(WORD codePage, LPCSTR current, DWORD flags);
// The start of the character before `current`, found by stepping from `start`
// (a NUL met first ends the search there); `start` when there is none.
LPSTR CharPrevA(LPCSTR start, LPCSTR current);
LPSTR CharPrevExA(WORD codePage, LPCSTR start, LPCSTR current, DWORD flags);
// Map the case of `length` bytes in place; the count of bytes written back.
DWORD CharLowerBuffA(LPSTR text, DWORD length);
DWORD CharUpperBuffA(LPSTR text, DWORD length);

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar);
}
