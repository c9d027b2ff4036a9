// No exception leaves a VIM export: a whole use of vim32 (initialization with
// a password file, the call log and the administrator's log, a logon, a book,
// a message sent into the outbox, a status text, the end) runs once with each
// of its allocations failing in turn. Every call returns a status (success,
// out of memory, or the failure of what could not be done) and the run goes
// on or ends as a host's would; an exception that left vim32 would reach this
// test and fail it. LeakSanitizer checks that nothing is left behind.
//
// The failing allocations are this program's operator new, which libvim32.so
// takes (the program exports it): natively only, since vim32.dll has an
// operator new of its own that no caller can replace.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tests/vim32/vim32_test_support.h"

namespace {

std::atomic<long> failAt{0};  // 0: none fails
std::atomic<long> counted{0};

void* Allocate(std::size_t size) {
    if (failAt.load() > 0 && ++counted == failAt.load()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every form of the global operator new and delete, so that what one form
// allocates another frees alike (the sanitizer checks the pairs).
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

bool Allowed(VIMSTATUS status) {
    return status == VIM_STATUS_SUCCESS || status == VIM_STATUS_OUT_OF_MEMORY || status == VIM_STATUS_FAILURE;
}

// One use of vim32 as a host makes it; returns false at the first call that
// does not succeed, after checking that its status is one a host can take.
bool UseVim32(Vim32Library& vim, VIMSTATUS& last) {
    const auto ok = [&](VIMSTATUS status) {
        last = status;
        EXPECT_TRUE(Allowed(status)) << "status " << status;
        return status == VIM_STATUS_SUCCESS;
    };
    if (!ok(vim.VIMInitialize())) return false;
    VIMSession session = 0;
    VIMAddressBook book = 0;
    VIMMessage message = 0;
    char text[256], explanation[256];
    VIMPosition position;
    std::memset(&position, 0, sizeof position);
    VIMAddressEntry entry;
    std::memset(&entry, 0, sizeof entry);
    VIMAttributeDescriptor d[2] = {{98, 8, entry.attribute98}, {73, 1024, entry.entryName}};
    const char subject[] = "Report";
    const char body[] = "The report.";
    VIMItemDescriptor item = {sizeof body - 1, body, 0, nullptr};
    bool done = ok(vim.VIMOpenSession(nullptr, nullptr, "pw-1234", 100, 16, &session)) &&
                ok(vim.VIMOpenAddressBook(session, "B", &book)) &&
                ok(vim.VIMMatchAddressBook(book, position, 0, 73, "Ann Lee", 36, &position, nullptr)) &&
                ok(vim.VIMGetABEntryAttributes(book, position, 0, 2, d)) &&
                ok(vim.VIMCreateMessage(session, "VIM_MAIL", &message)) &&
                ok(vim.VIMSetMessageHeader(message, 91, sizeof subject - 1, subject)) &&
                ok(vim.VIMSetMessageRecipient(message, 97, &entry)) &&
                ok(vim.VIMSetMessageItem(message, 62, "VIM_TEXT", 0, "Message", &item)) &&
                ok(vim.VIMSendMessage(message, nullptr, 0)) &&
                ok(vim.VIMStatusText(session, 23, sizeof text, text, sizeof explanation, explanation));
    if (book) vim.VIMCloseAddressBook(book);
    if (session) vim.VIMCloseSession(session);
    ok(vim.VIMTerminate());
    return done;
}

TEST(Vim32AllocationFailure, EveryExportTurnsAFailedAllocationIntoAStatus) {
    vim32_fixture::MailSystem mail("{}");
    testing_support::WriteFile(mail.folder() / "password.txt", "Bind-Pa55word\n");
    mail.Configure(R"({"logon": {"require": "password", "password": "pw-1234"}, "log": "admin.log",
        "addressBooks": {"B": [{"name": "Ann Lee", "address": "ann@example.com"}],
                         "D": {"ldap": {"host": "127.0.0.1", "security": "none", "base": "o=x", "bind": "simple",
                                        "bindName": "cn=a", "passwordFile": "password.txt"}}}})");
    Vim32Library vim;
    ASSERT_NE(vim.module, nullptr);
    VIMSTATUS last = 0;
    testing::internal::CaptureStderr();  // each refused configuration says why
    ASSERT_TRUE(UseVim32(vim, last)) << "the run without failures stops at status " << last;
    // A run with allocation k failing, for k = 1, 2, ... until a run makes
    // fewer than k allocations: that one failed nothing and must succeed.
    long k = 1;
    for (;; ++k) {
        counted = 0;
        failAt = k;
        const bool done = UseVim32(vim, last);
        failAt = 0;
        if (counted.load() < k) {
            EXPECT_TRUE(done) << "a run without a failed allocation stops at status " << last;
            break;
        }
        ASSERT_LT(k, 1000000) << "the run never ends";
    }
    testing::internal::GetCapturedStderr();
    // The allocations are vim32's: a use of it makes hundreds.
    EXPECT_GT(k, 100);
}

}  // namespace
