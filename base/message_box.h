// The plug-in's message boxes, in the host's language.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// What a box tells. Each kind has the caption, icon and buttons by which a
// host's users, and its tests, know it:
enum class Message {
    VimFailure,         // a VIM failure (ReportVimError): captioned with string 1005, MB_ICONINFORMATION
    IncorrectPassword,  // string 1009: MB_ICONINFORMATION
    NoMatch,            // string 1001 with the name: MB_OK | MB_ICONHAND
    ToRequired,         // string 1006: MB_OK | MB_ICONHAND
    NoAddressBook,      // string 1010: MB_OK, no icon
    // Boxes of the plug-in's own, as the nearest of those above.
    TextTooLong,     // string 1014: as ToRequired
    TooManyNames,    // string 1012 with the name: as NoMatch
    MoreNamesMatch,  // string 1013 with the name: MB_OK | MB_ICONINFORMATION, before the choice
};
// Every kind but VimFailure has no caption of its own: the system's default
// applies, which Windows gives in the system's language and Wine in that of
// the Unix locale. VimFailure's caption is empty when string 1005 does not
// load.

// Shows `text` in a box of `kind` owned by `owner` (a VIM failure's has none:
// pass null); `localeId` is the language of the caption.
void ShowMessage(Message kind, HWND owner, uint32_t localeId, const char* text);

// The same for string `id` of `localeId`; `fallback` when the resource module
// does not give the string (not there, or empty).
void ShowLocalizedMessage(Message kind, HWND owner, uint32_t localeId, UINT id, const char* fallback);
