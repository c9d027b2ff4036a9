// Code-page conversions for the POSIX build: MultiByteToWideChar and
// WideCharToMultiByte for the ANSI code page and UTF-8, with Win32's argument
// checks, counts and last-error values.
//
// The ANSI code page (CP_ACP) is 1252, the one Wine reports for an English
// system; 1252 maps as Windows maps it, the five bytes that the code page leaves
// undefined (0x81 0x8D 0x8F 0x90 0x9D) included: they stand for U+0081 etc.
// Characters that 1252 cannot hold get Windows' best-fit byte (U+0100 as "A")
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
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar);
}
