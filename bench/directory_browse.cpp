// What browsing a directory book costs through vim32, as the plug-in's Address
// Book does it: open the book, read the first window of 81 entries, step
// through the following windows, jump to the middle, find a name by value, and
// resolve a name (every candidate read). Run by bench_directory.py against a
// slapd it started (VIM32_CONFIG names the configuration); prints one line per
// operation: its name, the seconds, the directory requests it sent (from the
// call log; "-": the configuration has none, and the times are without its
// writes) and the peak memory. Figures only; nothing is asserted.
//
//   vim32_directory_browse WINDOWS MIDDLE_NAME PREFIX CALL_LOG|-
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/common/peak_memory.h"
#include "contracts/vim_table.h"
#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

// The directory requests written to the call log since the last call; -1
// without a call log ("-").
long RequestsSince(const char* callLog, std::streamoff& offset) {
    if (std::string(callLog) == "-") return -1;
    std::ifstream log(callLog, std::ios::binary);
    log.seekg(offset);
    long requests = 0;
    for (std::string line; std::getline(log, line);) {
        size_t at = line.find("directory requests=");
        if (at != std::string::npos) requests += std::atol(line.c_str() + at + 19);
    }
    log.clear();
    log.seekg(0, std::ios::end);
    offset = log.tellg();
    return requests;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vim32_directory_browse WINDOWS MIDDLE_NAME PREFIX CALL_LOG\n");
        return 64;
    }
    const int windows = std::atoi(argv[1]);
    const char* middle = argv[2];
    const char* prefix = argv[3];
    const char* callLog = argv[4];
    HMODULE module = LoadLibraryA("vim32.dll");
    VimEntryPoints vim{};
    if (!module || BindVimFunctions(module, vim) < VIM_FUNCTION_COUNT) {
        std::fprintf(stderr, "cannot load vim32\n");
        return 1;
    }
    ResetPeak();
    VIMSession session = 0;
    if (vim.VIMInitialize() != 0 || vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session) != 0) {
        std::fprintf(stderr, "vim32 does not initialize\n");
        return 1;
    }
    std::streamoff offset = 0;
    RequestsSince(callLog, offset);
    auto report = [&](const char* what, Clock::time_point start, VIMSTATUS status) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%s %.6f %ld %ld %u\n", what, seconds, RequestsSince(callLog, offset), PeakKiB(), status);
        std::fflush(stdout);
    };
    char name[256];
    uint64_t index = 0;
    VIMAttributeDescriptor d[3] = {{98, 8, nullptr}, {73, sizeof name, name}, {268, 8, &index}};
    uint8_t id[8];
    d[0].buffer = id;
    VIMPosition position{};
    VIMAddressBook book = 0;
    auto start = Clock::now();
    VIMSTATUS status = vim.VIMOpenAddressBook(session, "VIM_PUBLIC", &book);
    report("open", start, status);
    // Reads a window of 81 entries onwards from the position, the first `skip` away.
    auto readBookWindow = [&](int64_t skip) {
        for (int i = 0; i < 81; ++i) {
            uint16_t delivered = 0, more = 0;
            VIMSTATUS s = vim.VIMEnumerateAddressBookEntries(book, VIMPosition{}, 0, &position, i ? 1 : skip, 3, d,
                                                             &delivered, 58, 0, &more);
            if (s || !delivered) return s;
        }
        return VIMSTATUS{0};
    };
    start = Clock::now();
    status = readBookWindow(1);
    report("first_window", start, status);
    start = Clock::now();
    for (int w = 0; w < windows && !status; ++w) status = readBookWindow(1);
    report("next_windows", start, status);
    // The count, then the middle of the book by offset.
    uint64_t count = 0;
    VIMAttributeDescriptor countDescriptor = {269, 8, &count};
    uint16_t delivered = 0, more = 0;
    vim.VIMEnumerateAddressBookEntries(book, VIMPosition{}, 0, &position, 0, 1, &countDescriptor, &delivered, 58, 0,
                                       &more);
    RequestsSince(callLog, offset);
    start = Clock::now();
    position = VIMPosition{};
    status = readBookWindow(static_cast<int64_t>(count / 2));
    report("jump_to_middle", start, status);
    start = Clock::now();
    VIMPosition scratch{};
    status = vim.VIMMatchAddressBook(book, VIMPosition{}, 0, 73, middle, 67, &scratch, &position);
    if (!status) status = readBookWindow(0);
    report("search_by_value", start, status);
    start = Clock::now();
    VIMPosition match{};
    long candidates = 0;
    while (vim.VIMMatchAddressBook(book, VIMPosition{}, 0, 73, prefix, 67, &match, nullptr) == 0) {
        if (vim.VIMGetABEntryAttributes(book, match, 0, 2, d) != 0) break;
        ++candidates;
    }
    report("resolve_name", start, 0);
    std::printf("candidates %ld\nentries %llu\n", candidates, static_cast<unsigned long long>(count));
    vim.VIMCloseAddressBook(book);
    vim.VIMCloseSession(session);
    vim.VIMTerminate();
    return 0;
}
