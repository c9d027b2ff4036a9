// The plug-in's message boxes, in the host's language.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// Shows `text` in a message box owned by `owner`, with `style`, captioned with
// the destination's name in `localeId` (string 1005, "VIM Destination"): the
// system's own caption would be an English "Error" under a German text, and
// over a box that only informs. Without that string, the system's caption.
void ShowMessage(HWND owner, uint32_t localeId, const char* text, UINT style);

// The same for string `id` of `localeId`; `fallback` when the resource module
// does not give the string (not there, or empty).
void ShowLocalizedMessage(HWND owner, uint32_t localeId, UINT id, const char* fallback, UINT style);
