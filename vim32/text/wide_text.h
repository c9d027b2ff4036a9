// Between UTF-8, the form vim32 holds texts in, and the UTF-16 of the Win32
// calls that take and give wide strings (wldap32, SSPI, CryptoAPI). A
// sequence that is not UTF-8 becomes U+FFFD, as MultiByteToWideChar makes it.
#pragma once
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

namespace vim32 {

inline std::wstring Wide(std::string_view utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// A NUL-ended wide text (null: empty) in UTF-8.
inline std::string Utf8(const wchar_t* wide) {
    if (!wide) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace vim32
