// The system's proxy on Windows: the machine's WinHTTP setting (netsh winhttp
// set proxy), which services use; a user's Internet Options are not read.
#include <windows.h>
#include <winhttp.h>

#include "net/proxy.h"

namespace vim32 {

namespace {

std::string Narrow(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// "host:port", or of a list per scheme ("http=a:80;https=b:443") the https
// entry, else the one without a scheme.
std::string HttpsEntry(const std::string& list) {
    std::string plain;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find_first_of("; ", at);
        const std::string entry = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (entry.empty()) continue;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (plain.empty()) plain = entry;
        } else if (entry.compare(0, equals, "https") == 0) {
            return entry.substr(equals + 1);
        }
    }
    return plain;
}

}  // namespace

void SystemProxySetting(std::string& address, std::string& bypass, std::string& source) {
    address.clear();
    bypass.clear();
    source = "the WinHTTP proxy (netsh winhttp show proxy)";
    WINHTTP_PROXY_INFO info = {};
    if (!WinHttpGetDefaultProxyConfiguration(&info)) return;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        address = HttpsEntry(Narrow(info.lpszProxy));
        bypass = Narrow(info.lpszProxyBypass);
    }
    if (info.lpszProxy != nullptr) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass != nullptr) GlobalFree(info.lpszProxyBypass);
}

}  // namespace vim32
