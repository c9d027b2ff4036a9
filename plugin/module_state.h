// The plug-in's module-wide state, for every part of the plug-in that needs it:
// its own instance, the resource session of the resource-locale library, and
// loading a localized string through that session.
#pragma once
#include <cstdint>

#include "platform/resmgr/resmgr.h"
#include "platform/win32/win32.h"

class VIMDestination;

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

// Loads string `id` of `localeId` into `buffer`, which holds maxCount + 1 bytes.
// The buffer is emptied first and always ends with a NUL, so a string that does
// not load leaves the empty text. Returns what RMLoadStringA returns (0: failed).
int LoadLocalizedString(uint32_t localeId, UINT id, char* buffer, int maxCount);

// The module error text, UXDGetErrorText(NULL): what the last destination
// that failed to open left.
constexpr int kModuleErrorTextSize = 600;
const char* ModuleErrorText();

// The end of an opening that failed with `code`: the destination's error text
// becomes the module error text (cut to fit) and the destination is destroyed.
// Returns the code.
int32_t AbandonOpening(VIMDestination* destination, int32_t code);
