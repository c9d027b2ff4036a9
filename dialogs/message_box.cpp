#include "dialogs/message_box.h"

#include "plugin/module_state.h"

namespace {
constexpr int kMessageCount = 255;
}  // namespace

void ShowLocalizedMessage(HWND owner, uint32_t localeId, UINT id, const char* fallback, UINT style) {
    char text[kMessageCount + 1];
    if (!LoadLocalizedString(localeId, id, text, kMessageCount) || !text[0]) lstrcpynA(text, fallback, sizeof text);
    MessageBoxA(owner, text, nullptr, style);
}
