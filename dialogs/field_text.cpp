#include "dialogs/field_text.h"

#include <cstring>

#include "base/message_box.h"
#include "base/ansi_text.h"
#include "base/memory.h"
#include "platform/win32/wipe.h"
#include "contracts/uxd.h"
#include "resources/resource.h"

namespace {

// What is shown when string 1014 is missing from the resource module.
const char kTextTooLongFallback[] = "This text is longer than its box can keep. Shorten it.";

void ShowTextTooLong(HWND dialog, HWND field, uint32_t localeId) {
    ShowLocalizedMessage(Message::TextTooLong, dialog, localeId, IDS_TEXT_TOO_LONG, kTextTooLongFallback);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

// The size of a buffer that takes the field's whole text: never less than the
// text's length in bytes with its NUL, though it may be more.
size_t WholeTextSize(HWND field) {
    const int estimate = GetWindowTextLengthA(field);
    return (estimate > 0 ? static_cast<size_t>(estimate) : 0) + 1;
}

// Reads the whole text of `field` into a new buffer of `size` bytes, or null.
// The caller wipes it (it may hold a password) and frees it.
char* ReadWholeText(HWND field, size_t size) {
    char* whole = static_cast<char*>(AllocateBytes(size));
    if (whole) GetWindowTextA(field, whole, static_cast<int>(size));
    return whole;
}

void FreeWholeText(char* whole, size_t size) {
    if (whole) SecureZeroMemory(whole, size);
    FreeBytes(whole);
}

}  // namespace

ResultCode ReadFieldText(HWND dialog, int id, char* text, size_t limit, uint32_t localeId) {
    HWND field = GetDlgItem(dialog, id);
    const size_t size = WholeTextSize(field);
    if (size <= limit + 1) {
        GetWindowTextA(field, text, static_cast<int>(limit + 1));
        return UXD_OK;
    }
    // Longer, or only estimated so: the whole text tells.
    char* whole = ReadWholeText(field, size);
    if (!whole) return UXD_OUT_OF_MEMORY;
    const size_t length = strnlen(whole, size);
    const bool fits = length <= limit;
    if (fits) std::memcpy(text, whole, length + 1);
    FreeWholeText(whole, size);
    if (fits) return UXD_OK;
    ShowTextTooLong(dialog, field, localeId);
    return UXD_INVALID_ARGUMENT;
}

bool ReadFieldPrefix(HWND field, char* text, size_t limit) {
    text[0] = '\0';
    const size_t size = WholeTextSize(field);
    if (size <= limit + 1) {
        GetWindowTextA(field, text, static_cast<int>(limit + 1));
        return true;
    }
    char* whole = ReadWholeText(field, size);
    if (!whole) return false;
    const size_t length = CharacterCut(whole, limit);
    std::memcpy(text, whole, length);
    text[length] = '\0';
    FreeWholeText(whole, size);
    return true;
}
