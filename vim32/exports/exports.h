// The state behind vim32's seventeen exports, which three files define by
// what they act on: exports_session.cpp (initialization, status texts,
// sessions and logon), exports_message.cpp (messages and their delivery) and
// exports_address_book.cpp (address books). Every export runs its work through
// Run, which counts the call, applies an injected failure and writes the call
// log's line.
#pragma once
#include <cstdint>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "books/book_view.h"
#include "books/directory_book.h"
#include "config/config.h"
#include "config/vim32_functions.h"
#include "contracts/vim_api.h"
#include "exports/admin_log.h"
#include "exports/call_counts.h"
#include "exports/call_log.h"
#include "mail/mail_writer.h"
#include "mail/smtp.h"
#include "text/failure_words.h"

#ifdef _WIN32
#define VIM32_EXPORT __declspec(dllexport)
#else
#define VIM32_EXPORT __attribute__((visibility("default")))
#endif

// Declared from the one list, so that a definition whose signature differs
// from it fails to compile.
extern "C" {
#define VIM32_DECLARE(name, params) VIM32_EXPORT VIMSTATUS name params;
VIM_FUNCTIONS(VIM32_DECLARE)
#undef VIM32_DECLARE
}
#define VIM32_SAME_TYPE(name, params) \
    static_assert(std::is_same_v<decltype(&name), name##Fn>, #name " differs from VIM_FUNCTIONS");
VIM_FUNCTIONS(VIM32_SAME_TYPE)
#undef VIM32_SAME_TYPE

namespace vim32 {

struct OpenBook {
    size_t book;  // index into Config::books
    VIMSession session;
    std::unique_ptr<BookView> view;
};

struct Message {
    VIMSession session;
    Mail mail;
};

struct State {
    // A fresh state starts without failure words. Its end leaves them be: at
    // unload, they may be gone before the state (another file's static).
    State() { failureWords = FailureWords{}; }
    ~State() {
        smtpLink.Close();
        WipeSecrets(config);
    }
    Config config;
    SmtpLink smtpLink;  // the connection kept between the sends of a burst
    CallLog log;
    AdminLog adminLog;
    int initializeCount = 0;
    std::set<VIMSession> sessions;
    std::map<VIMAddressBook, OpenBook> books;
    std::map<VIMMessage, Message> messages;
    DirectoryRecipients directoryRecipients;
};

extern std::unique_ptr<State> state;  // null while VIM is not initialized
extern CallCounts callCounts;

enum : uint64_t { kSessionKind = 0x51, kBookKind = 0xAB, kMessageKind = 0x3E };

bool Logging();
uint64_t NewHandle(uint64_t kind);
std::string HandleText(uint64_t handle);
// The status of a failed SMTP send (or check): each kind of failure has one of
// its own (status_text.h); a refused login is told as a wrong password, and a
// file that cannot be read as 16, as the outbox tells it.
VIMSTATUS StatusOfSmtpFailure(SmtpFailure failure);
// Writes the failure of `function` with `status` and its words to the
// administrator's log.
void LogFailure(Fn function, VIMSTATUS status);
// Copies a text into a caller's buffer of `size` bytes: at most size - 1
// characters and always the NUL (nothing at all for a buffer of 0 bytes).
void CopyBounded(char* buffer, size_t size, const std::string& text);
// Copies a UTF-8 text into a caller's buffer in the caller's code page, cut
// to whole characters. False, and nothing written, when the code page has no
// form for the text.
bool CopyAnsi(char* buffer, size_t size, const std::string& utf8);
// A caller's text in UTF-8; false when it is not text of the caller's code page.
bool FromCaller(const char* text, size_t length, std::string& utf8);
std::string NotInCodePage(const char* what);
std::optional<VIMSTATUS> InjectedStatus(Fn function, uint64_t callNumber);

// The edge of every export: no exception leaves vim32, whatever fails inside
// (the configuration's reading, the call log's line, an error's words). An
// allocation that fails is the out-of-memory status; anything else thrown,
// which vim32 does not mean to throw, is a failure of the mail system.
template <typename Body>
VIMSTATUS Boundary(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VIM_STATUS_OUT_OF_MEMORY;
    } catch (...) {
        return VIM_STATUS_FAILURE;
    }
}

// Counts the call, then does its work (or the injected failure) and writes its
// line to the call log. Before VIMInitialize every call fails with 16.
template <typename Body>
VIMSTATUS Run(Fn function, CallRecord& call, Body body) {
    const uint64_t number = callCounts.Next(function);
    if (!state) return VIM_STATUS_FAILURE;
    VIMSTATUS status;
    if (std::optional<VIMSTATUS> injected = InjectedStatus(function, number)) {
        status = *injected;
        call.Result("injected");
    } else {
        failureWords.toLog = false;
        try {
            status = body();
        } catch (const std::bad_alloc&) {
            status = Fail(VIM_STATUS_OUT_OF_MEMORY, "The mail system ran out of memory.");
        } catch (const std::exception&) {
            status = Fail(VIM_STATUS_FAILURE, "The mail system failed inside the call.");
        }
        if (status != VIM_STATUS_SUCCESS && failureWords.toLog) LogFailure(function, status);
    }
    state->log.Write(call.Line(status));
    return status;
}

}  // namespace vim32
