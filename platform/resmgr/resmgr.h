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

// Opens a session for the module `module`; resource modules are found beside it
// by expanding `pattern` (%L: decimal locale id, %X: the module extension).
QOLRM_API RMSession RMInitResMgrSession(HINSTANCE module, DWORD reserved, LPCWSTR pattern, DWORD flags);
// Copies string `id` of `locale` into `buffer`: at most maxCount characters plus
// the NUL. Non-zero on success, 0 for a missing id or module.
QOLRM_API int RMLoadStringA(RMSession session, WORD locale, UINT id, LPSTR buffer, int maxCount);
// The instance handle of the resource module of `locale`, for DialogBoxParamA.
QOLRM_API HINSTANCE RMGetResDLLInstance(RMSession session, WORD locale);
QOLRM_API void RMTermResMgrSession(RMSession session);
// The host's current locale: what RMSetProductLocale set, else the user's default.
QOLRM_API DWORD GetProductLocale();
// Stand-in extra: lets a host (or a test) set the current product locale; 0
// returns to the user's default.
QOLRM_API void RMSetProductLocale(DWORD locale);
