#include "base/message_box.h"

#include "base/module_state.h"
#include "resources/resource.h"

namespace {

UINT StyleOf(Message kind) {
    switch (kind) {
    case Message::VimFailure:
    case Message::IncorrectPassword: return MB_ICONINFORMATION;
    case Message::NoMatch:
    case Message::ToRequired:
    case Message::TextTooLong:
    case Message::TooManyNames: return MB_OK | MB_ICONHAND;
    case Message::NoAddressBook: return MB_OK;
    case Message::MoreNamesMatch: return MB_OK | MB_ICONINFORMATION;
    }
    return MB_OK;
}

}  // namespace

void ShowMessage(Message kind, HWND owner, uint32_t localeId, const char* text) {
    if (kind != Message::VimFailure) {
        MessageBoxA(owner, text, nullptr, StyleOf(kind));
        return;
    }
    char caption[kLoadedStringSize];
    LoadLocalizedString(localeId, IDS_ERROR_CAPTION, caption);
    MessageBoxA(owner, text, caption, StyleOf(kind));
}

void ShowLocalizedMessage(Message kind, HWND owner, uint32_t localeId, UINT id, const char* fallback) {
    char text[kLoadedStringSize];
    if (!LoadLocalizedString(localeId, id, text) || !text[0]) lstrcpynA(text, fallback, sizeof text);
    ShowMessage(kind, owner, localeId, text);
}
