#include "dialogs/field_text.h"

#include <cstring>

#include "plugin/memory.h"
#include "plugin/module_state.h"
#include "plugin/uxd.h"
#include "resources/resource.h"

namespace {

constexpr int kMessageCount = 255;
// What is shown when string 1014 is missing from the resource module.
const char kTextTooLongFallback[] = "This text is longer than its box can keep. Shorten it.";

void ShowTextTooLong(HWND dialog, HWND field, uint32_t localeId) {
    char text[kMessageCount + 1];
    if (!LoadLocalizedString(localeId, IDS_TEXT_TOO_LONG, text, kMessageCount) || !text[0])
        lstrcpynA(text, kTextTooLongFallback, sizeof text);
    MessageBoxA(dialog, text, nullptr, MB_OK | MB_ICONHAND);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

}  // namespace

int32_t ReadFieldText(HWND dialog, int id, char* text, size_t limit, uint32_t localeId) {
    HWND field = GetDlgItem(dialog, id);
    // Never less than the text's length in bytes, though it may be more.
    const int estimate = GetWindowTextLengthA(field);
    const size_t size = (estimate > 0 ? static_cast<size_t>(estimate) : 0) + 1;
    if (size <= limit + 1) {
        GetWindowTextA(field, text, static_cast<int>(limit + 1));
        return UXD_OK;
    }
    // Read the whole text to know its length; it may hold a password, so the
    // copy is wiped.
    char* whole = static_cast<char*>(AllocateBytes(size));
    if (!whole) return UXD_OUT_OF_MEMORY;
    GetWindowTextA(field, whole, static_cast<int>(size));
    const size_t length = strnlen(whole, size);
    const bool fits = length <= limit;
    if (fits) std::memcpy(text, whole, length + 1);
    WipeBytes(whole, size);
    FreeBytes(whole);
    if (fits) return UXD_OK;
    ShowTextTooLong(dialog, field, localeId);
    return UXD_INVALID_ARGUMENT;
}
