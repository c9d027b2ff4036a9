// Prints what vim32 costs: a match (whole name and beginning of the name), an
// enumeration step and a read of one entry in books of 1 000, 100 000 and
// 1 000 000 entries, generated and listed; and the peak memory and speed of
// sending a 1 GB attachment (a sparse file in a temporary folder, deleted
// after). Figures only; nothing is asserted.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/common/peak_memory.h"
#include "platform/win32/win32.h"
#include "tests/common/test_support.h"
#include "contracts/vim_table.h"

namespace fs = std::filesystem;

namespace {

using Vim = VimEntryPoints;

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start, long count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

std::string Seven(long n) {
    char text[16];
    std::snprintf(text, sizeof text, "%07ld", n);
    return text;
}

void WriteConfig(const fs::path& dir, long entries, bool listed) {
    std::ofstream out(dir / "vim32.json", std::ios::binary);
    out << "{\"outbox\": " << testing_support::JsonString((dir / "outbox").string())
        << ", \"addressBooks\": {\"VIM_PUBLIC\": ";
    if (!listed) {
        out << "{\"generate\": " << entries << ", \"prefix\": \"Person\"}";
    } else {
        out << "[";
        for (long i = 1; i <= entries; ++i)
            out << (i > 1 ? "," : "") << "{\"name\":\"Person " << Seven(i) << "\",\"address\":\"person." << Seven(i)
                << "@example.com\"}";
        out << "]";
    }
    out << "}}";
}

struct Session {
    Vim& vim;
    VIMSession session = 0;
    VIMAddressBook book = 0;
    bool ok = false;
    explicit Session(Vim& v) : vim(v) {
        ok = vim.VIMInitialize() == 0 && vim.VIMOpenSession(nullptr, nullptr, nullptr, 100, 16, &session) == 0 &&
             vim.VIMOpenAddressBook(session, "VIM_PUBLIC", &book) == 0;
    }
    ~Session() {
        if (book) vim.VIMCloseAddressBook(book);
        if (session) vim.VIMCloseSession(session);
        vim.VIMTerminate();
    }
};

void BenchBook(Vim& vim, const fs::path& dir, long entries, bool listed) {
    WriteConfig(dir, entries, listed);
    Clock::time_point start = Clock::now();
    Session s(vim);
    double initMs = MicrosSince(start, 1) / 1000;
    if (!s.ok) {
        std::printf("  %-9s %9ld entries: cannot open the book\n", listed ? "listed" : "generated", entries);
        return;
    }
    std::mt19937 random(42);
    std::uniform_int_distribution<long> pick(1, entries);
    const VIMPosition zero = {};
    const long matches = 20000;
    start = Clock::now();
    long found = 0;
    for (long i = 0; i < matches; ++i) {
        std::string name = "Person " + Seven(pick(random));
        VIMPosition position = {};
        found += vim.VIMMatchAddressBook(s.book, zero, 0, 73, name.c_str(), 36, &position, nullptr) == 0;
    }
    double wholeUs = MicrosSince(start, matches);
    start = Clock::now();
    for (long i = 0; i < matches; ++i) {
        std::string prefix = "person " + Seven(pick(random)).substr(0, 5);
        VIMPosition position = {};
        found += vim.VIMMatchAddressBook(s.book, zero, 0, 73, prefix.c_str(), 67, &position, nullptr) == 0;
    }
    double prefixUs = MicrosSince(start, matches);

    char name[1024];
    uint8_t id[8];
    VIMAttributeDescriptor d[2] = {{98, 8, id}, {73, sizeof name, name}};
    VIMPosition position = {};
    uint16_t delivered = 1, more = 1;
    const long steps = entries < 200000 ? entries : 200000;
    start = Clock::now();
    for (long i = 0; i < steps; ++i)
        vim.VIMEnumerateAddressBookEntries(s.book, zero, 0, &position, 1, 2, d, &delivered, 58, 0, &more);
    double stepUs = MicrosSince(start, steps);
    start = Clock::now();
    for (long i = 0; i < matches; ++i) vim.VIMGetABEntryAttributes(s.book, position, 0, 2, d);
    double readUs = MicrosSince(start, matches);
    std::printf("  %-9s %9ld entries: initialize %8.1f ms, match whole %6.2f us, match beginning %6.2f us, "
                "step %5.2f us, read %5.2f us (%ld of %ld matched)\n",
                listed ? "listed" : "generated", entries, initMs, wholeUs, prefixUs, stepUs, readUs, found,
                2 * matches);
}

void BenchSend(Vim& vim, const fs::path& dir) {
    WriteConfig(dir, 10, false);
    const fs::path file = dir / "big.bin";
    const uintmax_t size = 1ull << 30;
    {
        std::ofstream(file, std::ios::binary).put('x');
    }
    fs::resize_file(file, size);  // sparse where the file system allows it
    Session s(vim);
    VIMMessage message = 0;
    VIMAddressEntry entry = {};
    VIMPosition position = {};
    const VIMPosition zero = {};
    VIMAttributeDescriptor d[2] = {{98, 8, entry.attribute98}, {73, 1024, entry.entryName}};
    bool ok = s.ok && vim.VIMMatchAddressBook(s.book, zero, 0, 73, "Person 0000001", 36, &position, nullptr) == 0 &&
              vim.VIMGetABEntryAttributes(s.book, position, 0, 2, d) == 0 &&
              vim.VIMCreateMessage(s.session, "VIM_MAIL", &message) == 0 &&
              vim.VIMSetMessageRecipient(message, 97, &entry) == 0;
    const std::string path = file.string();
    VIMItemDescriptor item = {0, nullptr, 0, path.c_str()};
    ok = ok && vim.VIMSetMessageItem(message, 6, nullptr, 55, "big.bin", &item) == 0;
    long before = PeakKiB();
    ResetPeak();
    long baseline = PeakKiB();
    Clock::time_point start = Clock::now();
    VIMSTATUS status = ok ? vim.VIMSendMessage(message, nullptr, 0) : 0xFFFF;
    double seconds = MicrosSince(start, 1) / 1e6;
    long peak = PeakKiB();
    uintmax_t mailBytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "outbox" / "new", ec)) mailBytes += e.file_size();
    std::printf("  send 1 GiB attachment: status %u, %.1f s (%.0f MiB/s of attachment), mail %.0f MiB, "
                "peak resident %ld KiB before the send, %ld KiB at its start, %ld KiB during it\n",
                status, seconds, size / 1048576.0 / seconds, mailBytes / 1048576.0, before, baseline, peak);
    fs::remove_all(dir / "outbox", ec);
    fs::remove(file, ec);
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryA("vim32.dll");
    if (!module) {
        std::printf("cannot load vim32.dll\n");
        return 1;
    }
    Vim vim;
    if (int bound = BindVimFunctions(module, vim); bound < VIM_FUNCTION_COUNT) {
        std::fprintf(stderr, "vim32.dll lacks %s\n", kVimFunctionNames[bound]);
        return 1;
    }
    fs::path dir = fs::temp_directory_path() / ("bench-vim32-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::string config = (dir / "vim32.json").string();
#ifdef _WIN32
    SetEnvironmentVariableA("VIM32_CONFIG", config.c_str());
#else
    setenv("VIM32_CONFIG", config.c_str(), 1);
#endif
    // The send first, while the process is small, so that its peak is its own.
    std::printf("vim32 sending:\n");
    BenchSend(vim, dir);
    std::printf("vim32 address books (mean per call):\n");
    for (long entries : {1000L, 100000L, 1000000L}) BenchBook(vim, dir, entries, false);
    for (long entries : {1000L, 100000L, 1000000L}) BenchBook(vim, dir, entries, true);
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(dir, ec);
    FreeLibrary(module);
    return 0;
}
