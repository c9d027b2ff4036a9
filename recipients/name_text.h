// Putting a name into a localized text such as "No match could be found for
// <%s>.", bounded to the buffer that receives it.
#pragma once
#include <cstddef>

// Writes `format` into `out` (`outSize` bytes, NUL included) with every "%s"
// replaced by `name` and "%%" by "%"; anything else is copied as it stands.
// The result is cut to outSize - 1 bytes, between two characters of the ANSI
// code page, and always NUL-terminated. A
// null format gives the empty text, a null name the empty name.
void FormatWithName(char* out, size_t outSize, const char* format, const char* name);
