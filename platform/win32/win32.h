// The Win32 subset that vimdest uses. On Windows this is <windows.h>; elsewhere
// it is our own POSIX implementation of exactly that subset, with Win32's names,
// types, constant values and return values, so that the plug-in's own files read
// as plain Win32 code on both targets.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// A wide string literal of 16-bit characters (WCHAR) on both targets.
#define WSTR(s) L##s
#else
#include "posix/types.h"
#include "posix/kernel.h"
#include "posix/user.h"
#include "posix/codepage.h"
#include "posix/registry.h"
#include "posix/files.h"
#include "posix/nls.h"
#include "posix/sync.h"
#define WSTR(s) u##s
#endif
