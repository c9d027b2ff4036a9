// The code pages the POSIX layer knows, shared by its conversions, its
// character functions and its file and registry names: which number CP_ACP
// stands for, and names taken by characters. Internal to the layer; the tables
// themselves (lead bytes among them) are in codepage_tables.h.
#pragma once
#include <string>

#include "types.h"

// The code page that `codePage` names (CP_ACP and CP_THREAD_ACP give the ANSI
// code page), or 0 when the layer does not have it.
UINT Win32ResolveCodePage(UINT codePage);

// `text` with each "\" that is a character of its own turned into "/": the
// trail byte 0x5C of a double-byte character of the ANSI code page stays.
std::string Win32SlashedPath(const char* text);

// A name's key for maps of names compared ignoring case (registry keys and
// values): its UTF-16 units through the ANSI code page, folded to lower case
// as lstrcmpiA folds them, as bytes. Never shown.
std::string Win32FoldedName(const std::string& name);
