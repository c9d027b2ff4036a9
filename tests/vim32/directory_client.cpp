// One use of a directory book through vim32, as the plug-in makes it, for the
// tests that put a hostile directory behind it (hostile_directory_test.py):
//
//   vim32_directory_client BOOK browse        open, the first entry and the count
//   vim32_directory_client BOOK window N      open, the entries 1..N of the book
//   vim32_directory_client BOOK resolve NAME  open, a name search for NAME, every match
//
// VIM32_CONFIG names the configuration. Prints "status N" for the call that
// ended the use (0 when all succeeded) with "text: ..." and "explanation: ..."
// when it failed, "entry I NAME" for each entry read (the name's bytes as the
// caller gets them, in its code page), "count N" when read, and last the
// process's peak memory, "peak-kib N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contracts/vim_table.h"
#include "tests/common/peak_memory.h"
#include "platform/win32/win32.h"

#ifdef _WIN32
#include <psapi.h>
#endif

namespace {

VimEntryPoints vim;
VIMSession session = 0;

int Ended(VIMSTATUS status) {
    std::printf("status %u\n", status);
    if (status != 0) {
        char text[256] = "", explanation[256] = "";
        if (vim.VIMStatusText(session, status, sizeof text, text, sizeof explanation, explanation) == 0)
            std::printf("text: %s\nexplanation: %s\n", text, explanation);
    }
    std::printf("peak-kib %ld\n", PeakKiB());
    std::fflush(stdout);
    return status ? 1 : 0;
}

void PrintEntry(long index, const char* name) {
    std::printf("entry %ld ", index);
    for (const char* c = name; *c; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b < 0x20 || b == 0x7F || b == '\\') std::printf("\\x%02X", b);
        else std::putchar(*c);
    }
    std::putchar('\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vim32_directory_client BOOK browse | window N | resolve NAME\n");
        return 2;
    }
    const std::string operation = argv[2];
#ifdef _WIN32
    HMODULE module = LoadLibraryA("vim32.dll");
#else
    HMODULE module = LoadLibraryA("libvim32.so");
#endif
    if (!module || !BindVimFunctions(module, vim)) {
        std::fprintf(stderr, "vim32 cannot be loaded\n");
        return 2;
    }
    VIMSTATUS status = vim.VIMInitialize();
    if (status) return Ended(status);
    if ((status = vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session))) return Ended(status);
    VIMAddressBook book = 0;
    if ((status = vim.VIMOpenAddressBook(session, argv[1], &book))) return Ended(status);
    VIMPosition zero;
    std::memset(&zero, 0, sizeof zero);
    if (operation == "resolve" && argc > 3) {
        // Every match, as interactive resolution reads them: each one's name.
        VIMPosition found = zero;
        long i = 0;
        while ((status = vim.VIMMatchAddressBook(book, zero, 0, VIM_ATTR_ENTRY_NAME, argv[3], VIM_MATCH_WHOLE_NAME,
                                                 &found, nullptr)) == VIM_STATUS_SUCCESS) {
            char name[1024] = "";
            VIMAttributeDescriptor d[1] = {{VIM_ATTR_ENTRY_NAME, sizeof name, name}};
            if ((status = vim.VIMGetABEntryAttributes(book, found, 0, 1, d))) break;
            PrintEntry(i++, name);
        }
        return Ended(status == VIM_STATUS_NO_MATCH ? static_cast<VIMSTATUS>(VIM_STATUS_SUCCESS) : status);
    }
    const long entries = operation == "window" && argc > 3 ? std::atol(argv[3]) : 1;
    VIMPosition position = zero;
    for (long i = 0; i < entries; ++i) {
        char name[1024] = "";
        uint64_t count = 0;
        VIMAttributeDescriptor d[2] = {{73, sizeof name, name}, {269, 8, &count}};
        uint16_t delivered = 0, more = 0;
        status = vim.VIMEnumerateAddressBookEntries(book, zero, 0, &position, 1, 2, d, &delivered, 0, 0, &more);
        if (status || !delivered) break;
        PrintEntry(i, name);
        if (i == 0) std::printf("count %llu\n", static_cast<unsigned long long>(count));
        if (!more) break;
    }
    vim.VIMCloseAddressBook(book);
    return Ended(status);
}
