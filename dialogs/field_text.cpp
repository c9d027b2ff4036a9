#include "dialogs/field_text.h"

#include <cstring>

#include "base/message_box.h"
#include "base/ansi_text.h"
#include "base/owned.h"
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

// The whole text of a field, in a buffer of its own that is wiped when it goes
// (the field may hold a password).
class WholeText {
public:
    WholeText(HWND field, size_t size) : size_(size), text_(static_cast<char*>(AllocateBytes(size))) {
        if (text_) GetWindowTextA(field, text_.get(), static_cast<int>(size));
    }
    WholeText(const WholeText&) = delete;
    WholeText& operator=(const WholeText&) = delete;
    ~WholeText() {
        if (text_) SecureZeroMemory(text_.get(), size_);
    }
    // Null when the buffer could not be had.
    char* get() const { return text_.get(); }

private:
    size_t size_;
    OwnedText text_;
};

}  // namespace

ResultCode ReadFieldText(HWND dialog, int id, char* text, size_t limit, uint32_t localeId) {
    HWND field = GetDlgItem(dialog, id);
    const size_t size = WholeTextSize(field);
    if (size <= limit + 1) {
        GetWindowTextA(field, text, static_cast<int>(limit + 1));
        return UXD_OK;
    }
    // Longer, or only estimated so: the whole text tells.
    {
        const WholeText whole(field, size);
        if (!whole.get()) return UXD_OUT_OF_MEMORY;
        const size_t length = strnlen(whole.get(), size);
        if (length <= limit) {
            std::memcpy(text, whole.get(), length + 1);
            return UXD_OK;
        }
    }  // the whole text is wiped and freed before the user is told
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
    const WholeText whole(field, size);
    if (!whole.get()) return false;
    const size_t length = CharacterCut(whole.get(), limit);
    std::memcpy(text, whole.get(), length);
    text[length] = '\0';
    return true;
}
