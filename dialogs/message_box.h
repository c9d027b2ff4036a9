// A message box of the plug-in's dialogs, in the host's language.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// Shows string `id` of `localeId` in a message box owned by `owner`, with the
// system's caption and `style`; `fallback` when the resource module does not
// give the string (not there, or empty).
void ShowLocalizedMessage(HWND owner, uint32_t localeId, UINT id, const char* fallback, UINT style);
