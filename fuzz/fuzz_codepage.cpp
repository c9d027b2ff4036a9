// The code pages on arbitrary bytes, in every ANSI code page the layer has and
// in UTF-8: a size query gives the count the conversion writes, the count fits
// the buffer it was given, and well-formed text converts back to what it came
// from (to its bytes in UTF-8 and the single-byte code pages, to its characters
// in the double-byte ones, where some characters have two byte sequences).
// The character functions walk every text to its end in steps of one or two
// bytes that CharPrevA retraces, and the case functions stay in their buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/posix/test_hooks.h"
#include "platform/win32/win32.h"

namespace {

const UINT kAnsiCodePages[] = {932, 936, 949, 950, 1250, 1251, 1252, CP_UTF8};

std::vector<WCHAR> Decode(UINT codePage, const char* bytes, int size) {
    int needed = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
    if (needed <= 0 || needed > size) std::abort();
    std::vector<WCHAR> wide(needed);
    if (MultiByteToWideChar(codePage, 0, bytes, size, wide.data(), needed) != needed) std::abort();
    // One unit short is always refused.
    if (needed > 1 && MultiByteToWideChar(codePage, 0, bytes, size, wide.data(), needed - 1) != 0) std::abort();
    return wide;
}

std::string Encode(UINT codePage, const std::vector<WCHAR>& wide) {
    int back = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (back <= 0) std::abort();
    std::string out(back, '\0');
    if (WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), out.data(), back, nullptr, nullptr) != back)
        std::abort();
    return out;
}

void CheckConversions(UINT codePage, const char* bytes, int size) {
    std::vector<WCHAR> wide = Decode(codePage, bytes, size);
    bool wellFormed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0) > 0;
    std::string back = Encode(codePage, wide);
    if (!wellFormed) return;
    bool doubleByte = IsDBCSLeadByteEx(codePage, 0x81);
    if (!doubleByte && (back.size() != size_t(size) || std::memcmp(back.data(), bytes, size) != 0)) std::abort();
    if (doubleByte && Decode(codePage, back.data(), int(back.size())) != wide) std::abort();
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

void CheckCharacters(const std::string& text, const std::string& other) {
    const char* start = text.c_str();
    const char* end = start + std::strlen(start);
    for (const char* p = start; p < end;) {
        const char* next = CharNextA(p);
        if (next - p < 1 || next - p > 2 || next > end) std::abort();
        if (CharPrevA(start, next) != p) std::abort();
        p = next;
    }
    if (CharNextA(end) != end) std::abort();

    std::string lower = text, upper = text;
    if (CharLowerBuffA(lower.data(), DWORD(lower.size())) > lower.size()) std::abort();
    if (CharUpperBuffA(upper.data(), DWORD(upper.size())) > upper.size()) std::abort();
    if (lstrcmpiA(start, start) != 0) std::abort();
    if (Sign(lstrcmpiA(start, other.c_str())) != -Sign(lstrcmpiA(other.c_str(), start))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    // CharPrevA walks from the start: the character checks take the first 256
    // bytes, which keeps every input quick.
    std::string text(bytes, size < 256 ? size : 256), half(bytes, text.size() / 2);
    for (UINT codePage : kAnsiCodePages) {
        CheckConversions(codePage, bytes, static_cast<int>(size));
        Win32SetAnsiCodePage(codePage);
        CheckCharacters(text, half);
    }
    Win32SetAnsiCodePage(1252);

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
        for (UINT codePage : kAnsiCodePages) {
            if (codePage != CP_UTF8 && Encode(codePage, wide).size() > 2 * wide.size()) std::abort();
        }
    }
    return 0;
}
