// The plug-in's module-wide state, for every part of the plug-in that needs it:
// its own instance, the resource session of the resource-locale library, and
// loading a localized string through that session.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/resmgr/resmgr.h"
#include "platform/win32/win32.h"
#include "base/result_code.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Process attach: records the module instance and empties the module error
// text.
void AttachModuleState(HINSTANCE instance);
// The module instance that DllMain recorded at process attach.
HINSTANCE ModuleInstance();

// The first UXDInitialize opens the resource session of the resource-locale
// library (null when the library cannot open one); the last UXDTerminate, or
// a failed first UXDInitialize, closes it.
void OpenResourceSession();
void CloseResourceSession();
// The session opened by the first UXDInitialize; null outside the span from the
// first UXDInitialize to the last UXDTerminate.
RMSession ResourceSession();

// The locale id of the user's default language, which the resource-locale
// library turns into the language of the system: the locale of a destination
// whose host gives none, and of the catalogue's default texts.
constexpr uint32_t kDefaultLocaleId = 1024;

// A buffer that takes any string the plug-in loads for a message, a caption
// or a format: 255 bytes and the NUL.
constexpr size_t kLoadedStringSize = 256;

// Loads string `id` of `localeId` into `buffer`, which holds maxCount + 1 bytes.
// The buffer is emptied first and always ends with a NUL, so a string that does
// not load leaves the empty text. Returns what RMLoadStringA returns (0: failed).
int LoadLocalizedString(uint32_t localeId, UINT id, char* buffer, int maxCount);
// The same into an array, which the string may fill up to its last byte, the
// NUL: the size comes from the array and cannot be given wrong.
template <size_t N>
int LoadLocalizedString(uint32_t localeId, UINT id, char (&buffer)[N]) {
    static_assert(N >= 2 && N - 1 <= INT_MAX, "room for a character and the NUL");
    return LoadLocalizedString(localeId, id, buffer, static_cast<int>(N - 1));
}

// The size of an error text, the destination's and the module's, with its
// NUL: a longer text is cut between two characters to fit.
constexpr int kErrorTextSize = 600;

// The module error text, UXDGetErrorText(NULL): what the last destination
// that failed to open left (KeepModuleErrorText, cut to fit).
const char* ModuleErrorText();
void KeepModuleErrorText(const char* text);
