// vim32's exports of initialization, status texts, sessions and logon.
#include "exports/exports.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "mail/smtp.h"
#include "text/ansi_text.h"
#include "text/case_folding.h"
#include "text/status_text.h"

namespace vim32 {
namespace {

// These exports set up and take down the state that the other exports share, and manage the
// sessions in it. VIMInitialize builds a State aside, reads the configuration, opens the logs and
// installs the state only when all of that worked; further calls raise a count, and VIMTerminate
// frees the state when the count falls to zero. VIMOpenSession checks the logon before it hands
// out a handle, and VIMCloseSession removes the handle with the books and messages tied to it. The
// other calls copy a product name, status texts or logon defaults into the caller's buffers, in
// the caller's code page.
bool Given(const char* text) { return text && *text; }

VIMSTATUS CheckLogon(const char* postOfficePath, const char* loginName, const char* password) {
    const LogonConfig& logon = state->config.logon;
    // None returns at once. The other two modes go on to the password comparison after the switch,
    // Login only once the name and the path have matched.
    switch (logon.require) {
    case LogonMode::None:
        return VIM_STATUS_SUCCESS;
    case LogonMode::Password:
        // An empty password counts as missing, so it gets this status and not the one for a wrong
        // password.
        if (!Given(password)) return Answer(VIM_STATUS_PASSWORD_REQUIRED, "The mailbox needs a password.");
        break;
    case LogonMode::Login: {
        // In this mode a missing password is not asked for separately: a null one reaches the
        // comparison below and gives wrongPasswordStatus.
        if (!Given(loginName) || !Given(postOfficePath))
            return Answer(VIM_STATUS_LOGIN_REQUIRED, "Give your login name and your post-office path.");
        std::string name, path;
        // Both texts are turned into UTF-8 before they are compared, ignoring case. One answer
        // covers every mismatch, so it does not tell which of the two was wrong.
        if (!FromCaller(loginName, std::strlen(loginName), name) ||
            !FromCaller(postOfficePath, std::strlen(postOfficePath), path) ||
            !EqualIgnoringCase(name, logon.loginName) || !EqualIgnoringCase(path, logon.postOfficePath))
            return Fail(VIM_STATUS_LOGIN_REQUIRED, "The login name or the post-office path is not known.");
        break;
    }
    }
    std::string given;  // the password in UTF-8, wiped before it is freed
    // The test for null comes first because strlen needs a real string. Unlike the name and the
    // path, the password must match byte for byte.
    bool right = password && FromCaller(password, std::strlen(password), given) &&
                 std::string_view(given) == std::string_view(logon.password.data(), logon.password.size());
    // The wipe stands before the test of the result, so that a refused logon wipes its copy too.
    WipeString(given);
    if (!right) return Fail(logon.wrongPasswordStatus, "The password does not open this mailbox.");
    return VIM_STATUS_SUCCESS;
}


// Entries that the caller's code page cannot show are not offered (see
// address_book.h); the one who set up the mail system learns of them here.
void ReportLeftOutEntries(const Config& config) {
    for (size_t i = 0; i < config.books.size(); ++i) {
        if (config.books[i].list.leftOut() == 0) continue;
        std::fprintf(stderr,
                     "vim32: address book %zu of the configuration: %llu entries have no form in the code page %u "
                     "and are not offered\n",
                     i + 1, static_cast<unsigned long long>(config.books[i].list.leftOut()), CallerCodePage());
    }
    std::fflush(stderr);
}

// What an administrator should know of the configuration just read: a
// password, client secret or key file that other accounts can read. (A block that is not read is
// said by the check, once, in its delivery step.)
void ReportReadSettings(const Config& config) {
    const OAuth2Config& oauth2 = config.smtp.oauth2;
    // Each tuple joins a "shared" flag to the wording and the path for its message, so one loop
    // serves all four files; the paths are held as pointers and not copied.
    for (const auto& [shared, what, file] :
         {std::tuple{config.smtp.passwordFileShared, "password", &config.smtp.passwordFile},
          std::tuple{config.logon.passwordFileShared, "password", &config.logon.passwordFile},
          std::tuple{oauth2.clientSecretFileShared, "client secret", &oauth2.clientSecretFile},
          std::tuple{oauth2.keyFileShared, "private key", &oauth2.keyFile}})
        if (shared)
            std::fprintf(stderr, "vim32: the %s file \"%s\" can be read by other accounts: make it readable by its "
                                 "owner only\n", what, file->c_str());
    for (const ConfiguredBook& book : config.books)
        if (book.isDirectory && book.directory.passwordFileShared)
            std::fprintf(stderr, "vim32: the password file \"%s\" can be read by other accounts: make it readable by "
                                 "its owner only\n", book.directory.passwordFile.c_str());
    std::fflush(stderr);
}

}  // namespace
}  // namespace vim32

using namespace vim32;

extern "C" {

VIMSTATUS VIMInitialize() {
    return Boundary([&]() -> VIMSTATUS {
        // Every call takes a number, even one that fails later, because the configured failures
        // are matched by function and call number.
        const uint64_t number = callCounts.Next(Fn::VIMInitialize);
        // The record is started without asking Logging(), since on a first call the configuration
        // that names the call log has not been read yet.
        CallRecord call("VIMInitialize");
        if (state) {  // already initialized: the configuration stays as it was read
            // An injected status leaves initializeCount alone, so a caller who was told that this
            // call failed owes no VIMTerminate for it.
            std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMInitialize, number);
            if (injected) call.Result("injected");
            else ++state->initializeCount;
            VIMSTATUS status = injected ? *injected : VIMSTATUS{VIM_STATUS_SUCCESS};
            state->log.Write(call.Line(status));
            return status;
        }
        // The new state stays in a local pointer until its setup has succeeded, so a refused
        // configuration frees it and leaves VIM uninitialized. The nothrow form gives null when
        // memory is short, which becomes a status.
        std::unique_ptr<State> fresh(new (std::nothrow) State);
        if (!fresh) return VIM_STATUS_OUT_OF_MEMORY;
        std::string error;
        bool ok = LoadConfigFromEnvironment(fresh->config, error);
        // Each step runs only while ok holds, so the first error is the one reported. An empty
        // callLog means that no call log is opened.
        if (ok && !fresh->config.callLog.empty() && !fresh->log.Open(fresh->config.callLog)) {
            error = "callLog: the call log cannot be opened";
            ok = false;
        }
        if (ok && !fresh->config.log.empty() && !fresh->adminLog.Open(fresh->config.log, &error)) {
            error = "log: " + error;
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "vim32: the configuration is refused: %s\n", error.c_str());
            std::fflush(stderr);
            // The administrator's log may not be open at this point, so the failure is passed on
            // with the log's configured path instead of going through adminLog.
            LogFailureOnce(fresh->config.log, "VIMInitialize", VIM_STATUS_FAILURE, "configuration",
                           "The configuration is refused: " + error);
            return VIM_STATUS_FAILURE;
        }
        fresh->adminLog.ReportEvents(fresh->config.eventLog);
        ReportLeftOutEntries(fresh->config);
        ReportReadSettings(fresh->config);
        // The state has to be installed before the next test, because InjectedStatus reads the
        // configured failures from it.
        state = std::move(fresh);
        if (std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMInitialize, number)) {
            // The line is written before the reset, since the log belongs to the state. After the
            // reset VIM is uninitialized again, as a caller expects of a failed first call.
            state->log.Write(call.Result("injected").Line(*injected));
            state.reset();
            callCounts.Save();
            return *injected;
        }
        state->initializeCount = 1;
        state->log.Write(call.Line(VIM_STATUS_SUCCESS));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMTerminate() {
    return Boundary([&]() -> VIMSTATUS {
        // The call is counted even when VIM is not initialized. In that case it fails without a
        // line in the call log, which exists only within the state.
        const uint64_t number = callCounts.Next(Fn::VIMTerminate);
        if (!state) return VIM_STATUS_FAILURE;
        CallRecord call("VIMTerminate", Logging());
        // An injected status returns before the count is lowered, so the state stays and the
        // caller still has to terminate.
        if (std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMTerminate, number)) {
            state->log.Write(call.Result("injected").Line(*injected));
            return *injected;
        }
        // This must come before the count is lowered, because the reset below destroys the log.
        state->log.Write(call.Line(VIM_STATUS_SUCCESS));
        // Calls are paired: after two successful VIMInitialize calls the first VIMTerminate lowers
        // the count from 2 to 1 and keeps the state, and the second frees it.
        if (--state->initializeCount == 0) {
            state.reset();  // sessions, books and messages end with VIM
            callCounts.Save();
        }
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMQueryCapability(uint16_t capability, uint16_t bufferSize, void* buffer) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMQueryCapability", Logging());
        call.Number("capability", capability).Number("bufferSize", bufferSize).Pointer("buffer", buffer);
        return Run(Fn::VIMQueryCapability, call, [&]() -> VIMSTATUS {
            if (capability != VIM_CAP_PRODUCT_NAME)
                return BadArgument("Capability " + std::to_string(capability) + " is not supported.");
            if (!buffer || bufferSize == 0) return BadArgument("The buffer is missing.");
            // A name too long for the buffer is cut and still counts as success: a bufferSize of 8
            // leaves room for 7 bytes and the NUL. Only a name without a form in the code page
            // fails.
            if (!CopyAnsi(static_cast<char*>(buffer), bufferSize, state->config.product))
                return Fail(VIM_STATUS_FAILURE, "The product name has no form in the code page " +
                                                    std::to_string(CallerCodePage()) + ".");
            // The result is read back from the buffer, so the record shows the name as the caller
            // got it, cut or not.
            call.Result("buffer=" + CallRecord::Quote(static_cast<char*>(buffer), std::strlen(static_cast<char*>(buffer))));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMStatusText(VIMSession session, VIMSTATUS status, uint16_t textSize, char* text, uint16_t extendedSize,
                        char* extendedText) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMStatusText", Logging());
        call.Handle("session", session).Number("status", status).Number("textSize", textSize).Pointer("text", text);
        call.Number("extendedSize", extendedSize).Pointer("extendedText", extendedText);
        return Run(Fn::VIMStatusText, call, [&]() -> VIMSTATUS {
            // A size of 0 means that the text is not wanted, and its pointer may then be null.
            if ((textSize && !text) || (extendedSize && !extendedText)) return BadArgument("A text buffer is missing.");
            StatusTexts texts = TextsOfStatus(status);
            // The detailed words belong to the status they were stored with. A question about
            // another status gets the general explanation.
            if (status == failureWords.status && !failureWords.detail.empty()) texts.explanation = failureWords.detail;
            // Explanations are UTF-8 (they may quote a path, a book's name or a
            // server's reply); the caller reads them in its code page.
            if (textSize) CopyBounded(text, textSize, Utf8ToAnsiShown(texts.text, textSize - 1u));
            // The size is tested first because 0 - 1u would wrap to 4294967295. With a size of 100
            // the text is limited to 99 bytes, leaving one for the NUL.
            if (extendedSize) CopyBounded(extendedText, extendedSize, Utf8ToAnsiShown(texts.explanation, extendedSize - 1u));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMOpenSession(const char* postOfficePath, const char* loginName, const char* password, uint16_t version,
                         uint16_t characterSet, VIMSession* session) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMOpenSession", Logging());
        call.Text("postOfficePath", postOfficePath).Text("loginName", loginName).Secret("password", password);
        call.Number("version", version).Number("characterSet", characterSet).Pointer("session", session);
        return Run(Fn::VIMOpenSession, call, [&]() -> VIMSTATUS {
            if (!session) return BadArgument("The address for the session handle is missing.");
            // The logon is checked before a handle is made, so a refused one adds no session and
            // leaves the caller's handle variable untouched.
            VIMSTATUS status = CheckLogon(postOfficePath, loginName, password);
            if (status != VIM_STATUS_SUCCESS) return status;
            VIMSession handle = NewHandle(kSessionKind);
            // Being in this set is what makes a session open: VIMCreateMessage looks the handle up
            // here.
            state->sessions.insert(handle);
            *session = handle;
            call.Result("session=" + HandleText(handle));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMCloseSession(VIMSession session) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMCloseSession", Logging());
        call.Handle("session", session);
        return Run(Fn::VIMCloseSession, call, [&]() -> VIMSTATUS {
            // erase tells how many handles it removed, so closing a session a second time finds
            // none and is refused.
            if (!state->sessions.erase(session)) return BadArgument("The session is not open.");
            // A kept SMTP connection lives no longer than the sessions.
            if (state->sessions.empty()) state->smtpLink.Close();
            // The session's books and unsent messages end with it.
            std::erase_if(state->books, [&](const auto& b) { return b.second.session == session; });
            std::erase_if(state->messages, [&](const auto& m) { return m.second.session == session; });
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMGetDefaultSessionInfo(uint16_t pathSize, char* postOfficePath, uint16_t nameSize, char* loginName) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMGetDefaultSessionInfo", Logging());
        call.Number("pathSize", pathSize).Pointer("postOfficePath", postOfficePath);
        call.Number("nameSize", nameSize).Pointer("loginName", loginName);
        return Run(Fn::VIMGetDefaultSessionInfo, call, [&]() -> VIMSTATUS {
            if ((pathSize && !postOfficePath) || (nameSize && !loginName)) return BadArgument("A text buffer is missing.");
            const LogonConfig& logon = state->config.logon;
            std::string ansi;
            // Both conversions are tried before either buffer is written, so a failure leaves the
            // two buffers unchanged. The converted text itself is not used.
            if (!Utf8ToAnsi(logon.defaultPostOfficePath, ansi) || !Utf8ToAnsi(logon.defaultLoginName, ansi))
                return Fail(VIM_STATUS_FAILURE, "The default login has no form in the code page " +
                                                    std::to_string(CallerCodePage()) + ".");
            // Both texts are known to convert by now, so the results need no test. A size of 0
            // writes nothing, and a short buffer gets a cut text with its NUL.
            CopyAnsi(postOfficePath, pathSize, logon.defaultPostOfficePath);
            CopyAnsi(loginName, nameSize, logon.defaultLoginName);
            return VIM_STATUS_SUCCESS;
        });
    });
}

}  // extern "C"
