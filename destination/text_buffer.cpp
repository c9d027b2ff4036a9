/*
 * Holds one text in a buffer allocated on request; until then, setting or wiping it does nothing.
 */
#include "destination/text_buffer.h"

#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/wipe.h"
#include "contracts/uxd.h"

ResultCode TextBuffer::Allocate() {
    if (!text_) text_.reset(static_cast<char*>(AllocateBytes(size_)));
    return text_ ? UXD_OK : UXD_OUT_OF_MEMORY;
}

void TextBuffer::Set(const char* text, size_t length) {
    // A text that does not fit leaves the old one whole: size 257 takes at most 256 bytes.
    if (!text_ || length >= size_) return;
    std::memcpy(text_.get(), text, length);
    text_.get()[length] = '\0';
}

void TextBuffer::Set(const char* text) {
    if (text_) lstrcpynA(text_.get(), text, static_cast<int>(size_));
}

void TextBuffer::Wipe() {
    if (secret_ && text_) SecureZeroMemory(text_.get(), size_);
}
