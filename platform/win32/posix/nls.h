// National-language support for the POSIX build: language ids and the user's
// default language, as Win32 has them.
#pragma once
#include "types.h"

typedef WORD LANGID;
typedef DWORD LCID;

#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(lang) ((WORD)(lang) & 0x3ff)
#define SUBLANGID(lang) ((WORD)(lang) >> 10)

#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0c
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_GERMAN 0x01
#define SUBLANG_GERMAN_SWISS 0x02
#define SUBLANG_FRENCH 0x01
#define SUBLANG_FRENCH_CANADIAN 0x03

extern "C" {
// From the POSIX locale of messages, as Wine derives it: the first set of
// LC_ALL, LC_MESSAGES and LANG ("de_CH.UTF-8" gives 2055). "C", "POSIX", an
// unset locale and a language this table does not know give English (1033); a
// known language with an unknown territory gives its default sublanguage.
LANGID GetUserDefaultLangID();
}
