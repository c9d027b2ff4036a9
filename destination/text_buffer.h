// One of a destination's texts: a buffer of a fixed size, NUL included, from
// AllocateBytes, that only its own functions write. A secret one (the
// password) is wiped before it is freed.
#pragma once
#include <cstddef>

#include "base/owned.h"
#include "base/result_code.h"

class TextBuffer {
public:
    TextBuffer(size_t size, bool secret) : size_(size), secret_(secret) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { Wipe(); }

    // Allocates the buffer, empty, when it has none yet: 0, or 2 when it
    // cannot be had.
    ResultCode Allocate();
    // The text; null before Allocate.
    const char* Text() const { return text_.get(); }
    size_t Size() const { return size_; }

    // The text becomes the first `length` bytes of `text`, which must be
    // fewer than Size().
    void Set(const char* text, size_t length);
    // The text becomes `text`, cut after Size() - 1 bytes as lstrcpynA cuts.
    void Set(const char* text);
    // The text becomes what `write(buffer, Size())` writes into the buffer, a
    // writer that ends what it writes with a NUL inside it, or leaves the
    // buffer as it was when it fails; its result is returned.
    template <typename Writer>
    auto Write(Writer&& write) {
        return write(text_.get(), size_);
    }
    // Wipes a secret text (the password refused, or at the end); a text that is
    // not secret is left.
    void Wipe();

private:
    size_t size_;
    bool secret_;
    OwnedText text_;
};
