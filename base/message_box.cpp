#include "base/message_box.h"

#include "base/module_state.h"
#include "resources/resource.h"

void ShowMessage(HWND owner, uint32_t localeId, const char* text, UINT style) {
    char caption[kLoadedStringSize];
    LoadLocalizedString(localeId, IDS_ERROR_CAPTION, caption);
    MessageBoxA(owner, text, caption[0] ? caption : nullptr, style);
}

void ShowLocalizedMessage(HWND owner, uint32_t localeId, UINT id, const char* fallback, UINT style) {
    char text[kLoadedStringSize];
    if (!LoadLocalizedString(localeId, id, text) || !text[0]) lstrcpynA(text, fallback, sizeof text);
    ShowMessage(owner, localeId, text, style);
}
