// The code pages the POSIX layer knows, shared by its conversions and its
// character functions: which number CP_ACP stands for, and each code page's
// lead bytes. Internal to the layer.
#pragma once
#include <string>

#include "types.h"

// The code page that `codePage` names (CP_ACP and CP_THREAD_ACP give the ANSI
// code page), or 0 when the layer does not have it.
UINT Win32ResolveCodePage(UINT codePage);

// Whether `byte` starts a two-byte character in the (resolved) code page. Only
// the double-byte code pages 932, 936, 949 and 950 have lead bytes; UTF-8 has
// none, as IsDBCSLeadByteEx answers on Windows.
bool Win32IsLeadByte(UINT page, unsigned char byte);

// `text` with each "\" that is a character of its own turned into "/": the
// trail byte 0x5C of a double-byte character of the ANSI code page stays.
std::string Win32SlashedPath(const char* text);

// A name's key for maps of names compared ignoring case (registry keys and
// values): its UTF-16 units through the ANSI code page, folded to lower case
// as lstrcmpiA folds them, as bytes. Never shown.
std::string Win32FoldedName(const std::string& name);
