// Sends one message through vim32 as the plug-in does, from a job file, so that
// a test can read the mail back with Python's email package. The job file is
// UTF-8 text, one "key<TAB>value" line each; in values the escapes \r, \n, \t
// and a doubled backslash stand for CR, LF, TAB and one backslash. Every value
// is handed to vim32 in the process's ANSI code page, as a host hands it:
//   codepage <N>                     (optional, first: the ANSI code page the
//                                     process must have; natively it is set)
//   password <password>              (optional)
//   subject  <subject>
//   text     <message text>
//   to|cc|bcc <book> <TAB> <entry name>   (found by whole name, as options are)
//   file     <path> <TAB> <attachment name>
//   repeat   <N> [<TAB> <ms>]        (optional: the message is made and sent N
//                                     times in the one session, a burst, or
//                                     with a pause of ms between the sends)
//   reload                           (optional, with repeat: vim32 is unloaded
//                                     and loaded again between the sends, as
//                                     the plug-in does between exports)
// Exit code: 0 when sent, the VIM status of the call that failed, or 100 when
// the job or the library cannot be used (or the code page cannot hold a
// value). A failure prints both texts that VIMStatusText gives for it; the
// last line is always the process's peak memory ("peak-kib N").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#ifndef _WIN32
#include <unistd.h>

#include "platform/win32/posix/test_hooks.h"
#endif
#include "contracts/vim_table.h"
#include "tests/common/peak_memory.h"

#ifdef _WIN32
#include <psapi.h>
#endif

namespace {

using Vim = VimEntryPoints;

std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

Vim vim;
VIMSession session = 0;

int Done(int code) {
    std::printf("peak-kib %ld\n", PeakKiB());
    std::fflush(stdout);
    return code;
}

// UTF-8 to the ANSI code page; false when a character has no form there.
bool ToAnsi(const std::string utf8, std::string& ansi) {
    ansi.clear();
    if (utf8.empty()) return true;
    std::vector<WCHAR> wide(utf8.size() + 1);
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                static_cast<int>(wide.size()));
    if (n <= 0) return false;
    std::vector<char> bytes(static_cast<size_t>(n) * 4);
    BOOL usedDefault = FALSE;
    int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                GetACP() == CP_UTF8 ? nullptr : &usedDefault);
    if (m <= 0 || usedDefault) return false;
    ansi.assign(bytes.data(), static_cast<size_t>(m));
    return true;
}

int Failed(const char* function, VIMSTATUS status) {
    std::printf("failed: %s returned %u\n", function, status);
    char text[256] = "", explanation[1024] = "";
    if (vim.VIMStatusText && vim.VIMStatusText(session, status, sizeof text, text, sizeof explanation, explanation) == 0)
        std::printf("text: %s\nexplanation: %s\n", text, explanation);
    return Done(status);
}

// Makes the job's message and sends it; 0, or what Failed returns.
int MakeAndSend(const std::vector<std::vector<std::string>>& lines) {
    VIMSTATUS status;
    VIMMessage message = 0;
    if ((status = vim.VIMCreateMessage(session, "VIM_MAIL", &message))) return Failed("VIMCreateMessage", status);

    for (const auto& f : lines) {
        const std::string& key = f[0];
        if (key == "subject" && f.size() > 1) {
            status = vim.VIMSetMessageHeader(message, 91, static_cast<uint16_t>(f[1].size()), f[1].c_str());
            if (status) return Failed("VIMSetMessageHeader", status);
        } else if (key == "text" && f.size() > 1) {
            VIMItemDescriptor item = {f[1].size(), f[1].c_str(), 0, nullptr};
            if ((status = vim.VIMSetMessageItem(message, 62, "VIM_TEXT", 0, "Message", &item)))
                return Failed("VIMSetMessageItem", status);
        } else if ((key == "to" || key == "cc" || key == "bcc") && f.size() > 2) {
            VIMAddressBook book = 0;
            if ((status = vim.VIMOpenAddressBook(session, f[1].c_str(), &book))) return Failed("VIMOpenAddressBook", status);
            VIMPosition zero = {}, position = {};
            status = vim.VIMMatchAddressBook(book, zero, 0, 73, f[2].c_str(), 36, &position, nullptr);
            if (status) return Failed("VIMMatchAddressBook", status);
            VIMAddressEntry entry;
            std::memset(&entry, 0, sizeof entry);
            entry.bookTag = entry.displayTag = 55;
            VIMAttributeDescriptor d[2] = {{98, 8, entry.attribute98}, {73, 1024, entry.entryName}};
            if ((status = vim.VIMGetABEntryAttributes(book, position, 0, 2, d))) return Failed("VIMGetABEntryAttributes", status);
            vim.VIMCloseAddressBook(book);
            uint64_t recipientClass = key == "to" ? 97 : key == "cc" ? 10 : 9;
            if ((status = vim.VIMSetMessageRecipient(message, recipientClass, &entry)))
                return Failed("VIMSetMessageRecipient", status);
        } else if (key == "file" && f.size() > 2) {
            VIMItemDescriptor item = {0, nullptr, 0, f[1].c_str()};
            if ((status = vim.VIMSetMessageItem(message, 6, nullptr, 55, f[2].c_str(), &item)))
                return Failed("VIMSetMessageItem", status);
        }
    }
    if ((status = vim.VIMSendMessage(message, nullptr, 0))) return Failed("VIMSendMessage", status);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vim32_sender JOBFILE\n");
        return 100;
    }
    std::FILE* job = std::fopen(argv[1], "rb");
    if (!job) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 100;
    }
    std::vector<std::vector<std::string>> lines;
    std::string line;
    for (int c; (c = std::fgetc(job)) != EOF;) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(Fields(line));
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(Fields(line));
    std::fclose(job);

    if (!lines.empty() && lines[0][0] == "codepage" && lines[0].size() > 1) {
        UINT codePage = static_cast<UINT>(std::stoul(lines[0][1]));
#ifndef _WIN32
        Win32SetAnsiCodePage(codePage);
#endif
        if (GetACP() != codePage) {
            std::fprintf(stderr, "the ANSI code page is %u, not %u\n", GetACP(), codePage);
            return 100;
        }
    }
    for (auto& fields : lines)
        for (size_t i = 1; i < fields.size(); ++i)
            if (!ToAnsi(fields[i], fields[i])) {
                std::fprintf(stderr, "code page %u cannot hold a value of \"%s\"\n", GetACP(), fields[0].c_str());
                return 100;
            }

    std::string password;
    bool reload = false;
    for (const auto& f : lines) {
        if (f[0] == "password" && f.size() > 1) password = f[1];
        if (f[0] == "reload") reload = true;
    }
    // Loads vim32, initializes it and opens a session, as the plug-in does
    // for an export; Close undoes it all.
    HMODULE module = nullptr;
    auto open = [&]() -> int {
        module = LoadLibraryA("vim32.dll");
        if (!module) {
            std::fprintf(stderr, "cannot load vim32.dll\n");
            return 100;
        }
        if (int bound = BindVimFunctions(module, vim); bound < VIM_FUNCTION_COUNT) {
            std::fprintf(stderr, "vim32.dll lacks %s\n", kVimFunctionNames[bound]);
            return 100;
        }
        VIMSTATUS status = vim.VIMInitialize();
        if (status) return Failed("VIMInitialize", status);
        status = vim.VIMOpenSession(nullptr, nullptr, password.empty() ? nullptr : password.c_str(), 100, 16, &session);
        if (status) return Failed("VIMOpenSession", status);
        return 0;
    };
    auto close = [&]() {
        vim.VIMCloseSession(session);
        vim.VIMTerminate();
        FreeLibrary(module);
    };
    if (int failed = open()) return failed;
    unsigned long repeat = 1, pauseMs = 0;
    for (const auto& f : lines)
        if (f[0] == "repeat" && f.size() > 1) {
            repeat = std::strtoul(f[1].c_str(), nullptr, 10);
            if (f.size() > 2) pauseMs = std::strtoul(f[2].c_str(), nullptr, 10);
        }
    for (unsigned long sent = 0; sent < repeat; ++sent) {
        if (sent > 0 && pauseMs > 0) {
#ifdef _WIN32
            Sleep(pauseMs);
#else
            usleep(static_cast<useconds_t>(pauseMs) * 1000);
#endif
        }
        if (sent > 0 && reload) {
            close();
            if (int failed = open()) return failed;
        }
        if (int failed = MakeAndSend(lines)) return failed;
    }
    close();
    std::printf("sent\n");
    return Done(0);
}
