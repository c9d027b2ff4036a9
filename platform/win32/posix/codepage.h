// Code pages for the POSIX build: MultiByteToWideChar and WideCharToMultiByte
// with Win32's argument checks, counts and last-error values, and the
// character functions of ANSI text (lead bytes, stepping by characters, case).
//
// The layer has the code pages 932, 936, 949 and 950 (double-byte), 1250, 1251
// and 1252 (single-byte) and UTF-8. The ANSI code page (CP_ACP) is 1252, the one
// Wine reports for an English system, unless the environment variable
// VIMDEST_ANSI_CODE_PAGE names another of them when the program starts, or a
// test sets it (test_hooks.h).
//
// Every code page converts as Wine 8.0 converts it, byte for byte (the tables
// are generated from Python's codecs and Wine's measured differences; see
// make_codepage_tables.py): the bytes a single-byte code page leaves undefined
// stand for the code point of their value; a lead byte takes the byte after it
// unless that is a NUL or missing, and then stands alone for the default
// character (U+30FB in 932, "?" elsewhere). Characters a code page cannot hold
// get Windows' best-fit bytes (U+00A5 as the backslash in 932, U+0141 as "L" in
// 1251) unless WC_NO_BEST_FIT_CHARS is given, else the default character, which
// sets *usedDefaultChar; a best-fit byte alone does not. Ill-formed UTF-8 and
// lone surrogates become U+FFFD, or fail with MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS; MB_ERR_INVALID_CHARS also refuses a sequence without a
// character in the other code pages.
//
// Not provided, and refused with ERROR_INVALID_FLAGS for the table code pages
// rather than converted differently: MB_COMPOSITE, MB_USEGLYPHCHARS and the
// WC_COMPOSITECHECK family. Other code pages (the OEM and Mac code pages among
// them) fail with ERROR_INVALID_PARAMETER.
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
// The simple case mappings of Unicode, as Wine has them.
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar);
}
