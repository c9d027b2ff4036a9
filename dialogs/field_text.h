// Reading back what a person typed into an edit field of a dialog: the whole
// text or nothing, never a text cut inside a character or short of its end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"
#include "base/result_code.h"

// Reads the text of edit `id` of `dialog` into `text`, which holds `limit`
// bytes and the NUL: 0. A text of more than `limit` bytes in the ANSI code page
// is not cut: `text` is left as it was, the user is told (string 1014 in
// `localeId`, owned by the dialog), the field gets the focus with its text
// selected, and the code is 5. 2 when the text cannot be read for want of
// memory (`text` unchanged, nothing shown).
//
// The edit's own limit (EM_LIMITTEXT) keeps most texts within `limit`, but it
// counts what the edit counts: bytes in an ANSI edit on Windows, UTF-16 units
// under Wine, where 1023 characters of a double-byte code page or of UTF-8
// take up to three times as many bytes.
ResultCode ReadFieldText(HWND dialog, int id, char* text, size_t limit, uint32_t localeId);

// Reads the text of `field` into `text` (`limit` bytes and the NUL), cut to
// at most `limit` bytes between two characters of the ANSI code page: for a
// search box, whose text is the beginning of a name. False when the text
// cannot be read for want of memory (`text` is then empty).
bool ReadFieldPrefix(HWND field, char* text, size_t limit);
