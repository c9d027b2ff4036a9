// The code-page conversions on arbitrary bytes, in 1252 and UTF-8: a size query
// gives the count the conversion writes, the count fits the buffer it was given,
// and text decoded from UTF-8 encodes back to the bytes it came from when it was
// well formed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/win32.h"

namespace {
void Check(UINT codePage, const char* bytes, int size) {
    int needed = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
    if (needed <= 0 || needed > size) std::abort();
    std::vector<WCHAR> wide(needed);
    if (MultiByteToWideChar(codePage, 0, bytes, size, wide.data(), needed) != needed) std::abort();
    bool wellFormed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0) == needed;

    int back = WideCharToMultiByte(codePage, 0, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    if (back <= 0) std::abort();
    std::vector<char> out(back);
    if (WideCharToMultiByte(codePage, 0, wide.data(), needed, out.data(), back, nullptr, nullptr) != back)
        std::abort();
    if (wellFormed && (back != size || std::memcmp(out.data(), bytes, size) != 0)) std::abort();
    // One unit short is always refused.
    if (needed > 1 && MultiByteToWideChar(codePage, 0, bytes, size, wide.data(), needed - 1) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    Check(1252, bytes, static_cast<int>(size));
    Check(CP_UTF8, bytes, static_cast<int>(size));

    // The bytes as UTF-16 too: lone surrogates become U+FFFD in UTF-8.
    std::vector<WCHAR> wide(size / 2);
    std::memcpy(wide.data(), data, wide.size() * sizeof(WCHAR));
    if (!wide.empty()) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        if (n <= 0 || n > 3 * int(wide.size())) std::abort();
        std::vector<char> utf8(n);
        if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr) != n)
            std::abort();
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0) <= 0) std::abort();
    }
    return 0;
}
