// The resource-locale library (qolrm): finds and loads the localized resource
// module of a locale and reads strings from it.
#pragma once
#include "platform/win32/win32.h"

#if defined(QOLRM_BUILD) && defined(_WIN32)
#define QOLRM_API extern "C" __declspec(dllexport)
#elif defined(QOLRM_BUILD)
#define QOLRM_API extern "C" __attribute__((visibility("default")))
#else
#define QOLRM_API extern "C"
#endif

typedef void* RMSession;

// Opens a session for the module `module` (null: the running program). Resource
// modules are found in that module's folder by expanding `pattern`: %L is the
// decimal locale id, %X the module extension ("dll" on Windows, "res"
// elsewhere), %% a percent sign. A pattern that expands to a full path names
// its own folder. `reserved` and `flags` are not used. Null for a null or empty
// pattern, or when memory runs out.
QOLRM_API RMSession RMInitResMgrSession(HINSTANCE module, DWORD reserved, LPCWSTR pattern, DWORD flags);
// Copies string `id` of `locale` into `buffer` as ANSI text (the system code
// page): at most maxCount bytes, cut at a character boundary, plus the NUL, so
// the buffer needs maxCount + 1 bytes. TRUE on success; 0 for a missing id,
// module or session, with the buffer then empty.
//
// A locale's module is the first that loads of: the locale's own, the default
// sublanguage of its primary language (2055 -> 1031), English (1033). 1024
// stands for the user's default language. A module whose strings the ANSI code
// page cannot hold without replacing a character (Japanese asked for on a
// code-page-1252 system) is passed over as if it were missing, for its strings
// and its dialogs alike. Each module is loaded once per session; a file that is
// missing, no module or passed over is not tried again.
QOLRM_API int RMLoadStringA(RMSession session, WORD locale, UINT id, LPSTR buffer, int maxCount);
// The instance handle of the resource module of `locale`, for DialogBoxParamA;
// null when there is none. Natively it only stands for the module (there is no
// window system to take it). Valid until the session ends.
QOLRM_API HINSTANCE RMGetResDLLInstance(RMSession session, WORD locale);
// Closes the session and unloads its modules; null is ignored.
QOLRM_API void RMTermResMgrSession(RMSession session);
// The host's current locale: what RMSetProductLocale set, else the user's default.
QOLRM_API DWORD GetProductLocale();
// Stand-in extra: lets a host (or a test) set the current product locale; 0
// returns to the user's default.
QOLRM_API void RMSetProductLocale(DWORD locale);
