#include "dialogs/message_box.h"

#include "base/module_state.h"

void ShowLocalizedMessage(HWND owner, uint32_t localeId, UINT id, const char* fallback, UINT style) {
    char text[kLoadedStringSize];
    if (!LoadLocalizedString(localeId, id, text) || !text[0]) lstrcpynA(text, fallback, sizeof text);
    MessageBoxA(owner, text, nullptr, style);
}
