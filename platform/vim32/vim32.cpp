// vim32: a small VIM mail system. The seventeen functions of VIM_FUNCTIONS,
// exported undecorated from vim32.dll (libvim32.so), over a configuration read
// at VIMInitialize (config.h): sessions with logon, address books, messages
// sent into a Maildir outbox (outbox.h) or to an SMTP server (smtp.h), failure
// injection and a call log.
//
// Entry positions (16 bytes): "V32P", the book's number (32 bits) and the
// entry's index + 1 (64 bits), little-endian. The zero position is "before the
// first entry". Attribute 98 (8 bytes): "V3", the book's number (16 bits) and
// the entry's index (32 bits); VIMSetMessageRecipient finds the entry by it.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <type_traits>

#include "platform/vim32/ansi_text.h"
#include "platform/vim32/call_counts.h"
#include "platform/vim32/case_folding.h"
#include "platform/vim32/call_log.h"
#include "platform/vim32/config.h"
#include "platform/vim32/outbox.h"
#include "platform/vim32/smtp.h"
#include "platform/vim32/status_text.h"
#include "platform/vim32/system.h"
#include "platform/vim32/utf8.h"
#include "platform/vim32/vim32_functions.h"
#include "vim/vim_api.h"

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
namespace {

struct OpenBook {
    size_t book;  // index into Config::books
    VIMSession session;
};

struct Message {
    VIMSession session;
    Mail mail;
};

struct State {
    ~State() {
        WipeText(config.logon.password);
        WipeText(config.smtp.password);
    }
    Config config;
    CallLog log;
    int initializeCount = 0;
    std::set<VIMSession> sessions;
    std::map<VIMAddressBook, OpenBook> books;
    std::map<VIMMessage, Message> messages;
    // The last failure's own words, given by VIMStatusText for that status.
    VIMSTATUS detailStatus = 0;
    std::string detail;
};

std::unique_ptr<State> state;  // null while VIM is not initialized
CallCounts callCounts;
// Never reset, so that a handle of an earlier initialization is never taken
// for one of a later one.
uint64_t nextHandle = 1;

bool Logging() { return state && state->log.isOpen(); }

enum : uint64_t { kSessionKind = 0x51, kBookKind = 0xAB, kMessageKind = 0x3E };

uint64_t NewHandle(uint64_t kind) { return (kind << 56) | nextHandle++; }

std::string HandleText(uint64_t handle) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
    return text;
}

VIMSTATUS Fail(VIMSTATUS status, std::string detail) {
    state->detailStatus = status;
    state->detail = std::move(detail);
    return status;
}

VIMSTATUS BadArgument(const std::string& detail) { return Fail(VIM_STATUS_INVALID_ARGUMENT, detail); }

// Copies a text into a caller's buffer of `size` bytes: at most size - 1
// characters and always the NUL (nothing at all for a buffer of 0 bytes).
void CopyBounded(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Copies a UTF-8 text into a caller's buffer in the caller's code page, cut
// to whole characters. False, and nothing written, when the code page has no
// form for the text.
bool CopyAnsi(char* buffer, size_t size, const std::string& utf8) {
    std::string ansi;
    if (!Utf8ToAnsi(utf8, ansi)) return false;
    if (buffer && size > 0) CopyBounded(buffer, size, ansi.size() < size ? ansi : Utf8ToAnsiWithin(utf8, size - 1));
    return true;
}

// A caller's text in UTF-8; false when it is not text of the caller's code page.
bool FromCaller(const char* text, size_t length, std::string& utf8) { return AnsiToUtf8(std::string_view(text, length), utf8); }

std::string NotInCodePage(const char* what) {
    return std::string(what) + " is not a text of the code page " + std::to_string(CallerCodePage()) + ".";
}

std::optional<VIMSTATUS> InjectedStatus(Fn function, uint64_t callNumber) {
    for (const InjectedFailure& f : state->config.failures)
        if (f.call == callNumber && FunctionIndex(f.function) == static_cast<int>(function)) return f.status;
    return std::nullopt;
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
        try {
            status = body();
        } catch (const std::bad_alloc&) {
            status = Fail(VIM_STATUS_OUT_OF_MEMORY, "The mail system ran out of memory.");
        }
    }
    state->log.Write(call.Line(status));
    return status;
}

// --- positions and entry identities -------------------------------------------

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

VIMPosition EncodePosition(size_t book, uint64_t index) {
    VIMPosition p{};
    std::memcpy(p.bytes, "V32P", 4);
    PutLittleEndian(p.bytes + 4, book, 4);
    PutLittleEndian(p.bytes + 8, index + 1, 8);
    return p;
}

bool IsZero(const VIMPosition& p) {
    for (uint8_t b : p.bytes)
        if (b) return false;
    return true;
}

// The entry index a position designates in the book, -1 for the zero position;
// false for a position of another book or one that designates no entry.
bool DecodePosition(const VIMPosition& p, size_t book, int64_t& index) {
    if (IsZero(p)) {
        index = -1;
        return true;
    }
    if (std::memcmp(p.bytes, "V32P", 4) != 0 || GetLittleEndian(p.bytes + 4, 4) != book) return false;
    uint64_t oneBased = GetLittleEndian(p.bytes + 8, 8);
    if (oneBased == 0 || oneBased > state->config.books[book].size()) return false;
    index = static_cast<int64_t>(oneBased - 1);
    return true;
}

void EncodeEntryId(uint8_t out[8], size_t book, uint64_t index) {
    out[0] = 'V';
    out[1] = '3';
    PutLittleEndian(out + 2, book, 2);
    PutLittleEndian(out + 4, index, 4);
}

bool DecodeEntryId(const uint8_t in[8], size_t& book, uint64_t& index) {
    if (in[0] != 'V' || in[1] != '3') return false;
    book = GetLittleEndian(in + 2, 2);
    index = GetLittleEndian(in + 4, 4);
    return book < state->config.books.size() && index < state->config.books[book].size();
}

// --- attributes ---------------------------------------------------------------

VIMSTATUS CheckDescriptors(uint16_t count, const VIMAttributeDescriptor* descriptors) {
    if (count && !descriptors) return BadArgument("The attribute descriptors are missing.");
    for (uint16_t i = 0; i < count; ++i) {
        const VIMAttributeDescriptor& d = descriptors[i];
        if (!d.buffer) return BadArgument("An attribute descriptor has no buffer.");
        bool sizeOk;
        switch (d.attribute) {
        case VIM_ATTR_ENTRY_NAME:
        case VIM_ATTR_FIRST_LETTER: sizeOk = d.bufferSize >= 1; break;
        case VIM_ATTR_ENTRY_ID: sizeOk = d.bufferSize >= 8; break;
        case VIM_ATTR_ENTRY_INDEX:
        case VIM_ATTR_ENTRY_COUNT: sizeOk = d.bufferSize == 4 || d.bufferSize == 8; break;
        default: return BadArgument("Attribute " + std::to_string(d.attribute) + " is not supported.");
        }
        if (!sizeOk)
            return BadArgument("The buffer of " + std::to_string(d.bufferSize) + " bytes does not fit attribute " +
                               std::to_string(d.attribute) + ".");
    }
    return VIM_STATUS_SUCCESS;
}

void WriteNumber(const VIMAttributeDescriptor& d, uint64_t value) {
    PutLittleEndian(static_cast<uint8_t*>(d.buffer), value, d.bufferSize == 4 ? 4 : 8);
}

// Writes the entry's attributes; the descriptors were checked.
void WriteAttributes(size_t book, uint64_t index, uint16_t count, const VIMAttributeDescriptor* descriptors) {
    const AddressBook& b = state->config.books[book];
    for (uint16_t i = 0; i < count; ++i) {
        const VIMAttributeDescriptor& d = descriptors[i];
        char* text = static_cast<char*>(d.buffer);
        switch (d.attribute) {
        // Every entry of a book has its form in the caller's code page.
        case VIM_ATTR_ENTRY_NAME: CopyAnsi(text, d.bufferSize, b.Name(index)); break;
        case VIM_ATTR_FIRST_LETTER: {
            const std::string key = b.SortKey(index);
            CopyAnsi(text, d.bufferSize, key.substr(0, key.empty() ? 0 : Utf8Length(key, 0)));
            break;
        }
        case VIM_ATTR_ENTRY_ID: EncodeEntryId(static_cast<uint8_t*>(d.buffer), book, index); break;
        case VIM_ATTR_ENTRY_INDEX: WriteNumber(d, index); break;
        case VIM_ATTR_ENTRY_COUNT: WriteNumber(d, b.size()); break;
        }
    }
}

const OpenBook* FindBook(VIMAddressBook handle) {
    auto it = state->books.find(handle);
    return it == state->books.end() ? nullptr : &it->second;
}

Message* FindMessage(VIMMessage handle) {
    auto it = state->messages.find(handle);
    return it == state->messages.end() ? nullptr : &it->second;
}

bool Given(const char* text) { return text && *text; }

VIMSTATUS CheckLogon(const char* postOfficePath, const char* loginName, const char* password) {
    const LogonConfig& logon = state->config.logon;
    switch (logon.require) {
    case LogonMode::None:
        return VIM_STATUS_SUCCESS;
    case LogonMode::Password:
        if (!Given(password)) return Fail(VIM_STATUS_PASSWORD_REQUIRED, "The mailbox needs a password.");
        break;
    case LogonMode::Login: {
        if (!Given(loginName) || !Given(postOfficePath))
            return Fail(VIM_STATUS_LOGIN_REQUIRED, "Give your login name and your post-office path.");
        std::string name, path;
        if (!FromCaller(loginName, std::strlen(loginName), name) ||
            !FromCaller(postOfficePath, std::strlen(postOfficePath), path) ||
            !EqualIgnoringCase(name, logon.loginName) || !EqualIgnoringCase(path, logon.postOfficePath))
            return Fail(VIM_STATUS_LOGIN_REQUIRED, "The login name or the post-office path is not known.");
        break;
    }
    }
    std::string given;  // the password in UTF-8, wiped before it is freed
    bool right = password && FromCaller(password, std::strlen(password), given) &&
                 std::string_view(given) == std::string_view(logon.password.data(), logon.password.size());
    WipeText(given);
    if (!right) return Fail(logon.wrongPasswordStatus, "The password does not open this mailbox.");
    return VIM_STATUS_SUCCESS;
}

// Each kind of failure has a status of its own (status_text.h); a refused
// login is told as a wrong password, and a file that cannot be read as 16, as
// the outbox tells it. The explanation says what failed, ending with the
// server's reply.
VIMSTATUS SendThroughSmtp(VIMMessage message, const Message& m, CallRecord& call) {
    const SmtpConfig& smtp = state->config.smtp;
    const std::string unique = UniqueMailName();
    const std::string sender = smtp.envelopeSender.empty() ? state->config.senderAddress : smtp.envelopeSender;
    std::string error;
    VIMSTATUS status = VIM_STATUS_FAILURE;  // and for SmtpFailure::Mail
    switch (SendBySmtp(smtp, sender, m.mail, unique, error)) {
    case SmtpFailure::None:
        state->messages.erase(message);  // sent: it belongs to the server now
        call.Result("message-id=\"<" + unique + "@vim32.invalid>\"");
        return VIM_STATUS_SUCCESS;
    case SmtpFailure::Recipient: status = kStatusRecipientRefused; break;
    case SmtpFailure::Refused: status = kStatusMessageRefused; break;
    case SmtpFailure::Auth: status = VIM_STATUS_WRONG_PASSWORD; break;
    case SmtpFailure::Tls: status = kStatusTlsFailed; break;
    case SmtpFailure::Connection: status = kStatusConnectionFailed; break;
    case SmtpFailure::Timeout: status = kStatusTimedOut; break;
    case SmtpFailure::Mail: break;
    }
    return Fail(status, "The message was not sent: " + error + ".");
}

// Entries that the caller's code page cannot show are not offered (see
// address_book.h); the one who set up the mail system learns of them here.
void ReportLeftOutEntries(const Config& config) {
    for (size_t i = 0; i < config.books.size(); ++i) {
        if (config.books[i].leftOut() == 0) continue;
        std::fprintf(stderr,
                     "vim32: address book %zu of the configuration: %llu entries have no form in the code page %u "
                     "and are not offered\n",
                     i + 1, static_cast<unsigned long long>(config.books[i].leftOut()), CallerCodePage());
    }
    std::fflush(stderr);
}

}  // namespace
}  // namespace vim32

using namespace vim32;

extern "C" {

VIMSTATUS VIMInitialize() {
    const uint64_t number = callCounts.Next(Fn::VIMInitialize);
    CallRecord call("VIMInitialize");
    if (state) {  // already initialized: the configuration stays as it was read
        std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMInitialize, number);
        if (injected) call.Result("injected");
        else ++state->initializeCount;
        VIMSTATUS status = injected ? *injected : VIMSTATUS{VIM_STATUS_SUCCESS};
        state->log.Write(call.Line(status));
        return status;
    }
    std::unique_ptr<State> fresh(new (std::nothrow) State);
    if (!fresh) return VIM_STATUS_OUT_OF_MEMORY;
    std::string error;
    bool ok = LoadConfigFromEnvironment(fresh->config, error);
    if (ok && !fresh->config.callLog.empty() && !fresh->log.Open(fresh->config.callLog)) {
        error = "callLog: the call log cannot be opened";
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "vim32: the configuration is refused: %s\n", error.c_str());
        std::fflush(stderr);
        return VIM_STATUS_FAILURE;
    }
    ReportLeftOutEntries(fresh->config);
    state = std::move(fresh);
    if (std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMInitialize, number)) {
        state->log.Write(call.Result("injected").Line(*injected));
        state.reset();
        callCounts.Save();
        return *injected;
    }
    state->initializeCount = 1;
    state->log.Write(call.Line(VIM_STATUS_SUCCESS));
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS VIMTerminate() {
    const uint64_t number = callCounts.Next(Fn::VIMTerminate);
    if (!state) return VIM_STATUS_FAILURE;
    CallRecord call("VIMTerminate", Logging());
    if (std::optional<VIMSTATUS> injected = InjectedStatus(Fn::VIMTerminate, number)) {
        state->log.Write(call.Result("injected").Line(*injected));
        return *injected;
    }
    state->log.Write(call.Line(VIM_STATUS_SUCCESS));
    if (--state->initializeCount == 0) {
        state.reset();  // sessions, books and messages end with VIM
        callCounts.Save();
    }
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS VIMQueryCapability(uint16_t capability, uint16_t bufferSize, void* buffer) {
    CallRecord call("VIMQueryCapability", Logging());
    call.Number("capability", capability).Number("bufferSize", bufferSize).Pointer("buffer", buffer);
    return Run(Fn::VIMQueryCapability, call, [&]() -> VIMSTATUS {
        if (capability != VIM_CAP_PRODUCT_NAME)
            return BadArgument("Capability " + std::to_string(capability) + " is not supported.");
        if (!buffer || bufferSize == 0) return BadArgument("The buffer is missing.");
        if (!CopyAnsi(static_cast<char*>(buffer), bufferSize, state->config.product))
            return Fail(VIM_STATUS_FAILURE, "The product name has no form in the code page " +
                                                std::to_string(CallerCodePage()) + ".");
        call.Result("buffer=" + CallRecord::Quote(static_cast<char*>(buffer), std::strlen(static_cast<char*>(buffer))));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMStatusText(VIMSession session, VIMSTATUS status, uint16_t textSize, char* text, uint16_t extendedSize,
                        char* extendedText) {
    CallRecord call("VIMStatusText", Logging());
    call.Handle("session", session).Number("status", status).Number("textSize", textSize).Pointer("text", text);
    call.Number("extendedSize", extendedSize).Pointer("extendedText", extendedText);
    return Run(Fn::VIMStatusText, call, [&]() -> VIMSTATUS {
        if ((textSize && !text) || (extendedSize && !extendedText)) return BadArgument("A text buffer is missing.");
        StatusTexts texts = TextsOfStatus(status);
        if (status == state->detailStatus && !state->detail.empty()) texts.explanation = state->detail;
        // Explanations are UTF-8 (they may quote a path, a book's name or a
        // server's reply); the caller reads them in its code page.
        if (textSize) CopyBounded(text, textSize, Utf8ToAnsiShown(texts.text, textSize - 1u));
        if (extendedSize) CopyBounded(extendedText, extendedSize, Utf8ToAnsiShown(texts.explanation, extendedSize - 1u));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMOpenSession(const char* postOfficePath, const char* loginName, const char* password, uint16_t version,
                         uint16_t characterSet, VIMSession* session) {
    CallRecord call("VIMOpenSession", Logging());
    call.Text("postOfficePath", postOfficePath).Text("loginName", loginName).Secret("password", password);
    call.Number("version", version).Number("characterSet", characterSet).Pointer("session", session);
    return Run(Fn::VIMOpenSession, call, [&]() -> VIMSTATUS {
        if (!session) return BadArgument("The address for the session handle is missing.");
        VIMSTATUS status = CheckLogon(postOfficePath, loginName, password);
        if (status != VIM_STATUS_SUCCESS) return status;
        VIMSession handle = NewHandle(kSessionKind);
        state->sessions.insert(handle);
        *session = handle;
        call.Result("session=" + HandleText(handle));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMCloseSession(VIMSession session) {
    CallRecord call("VIMCloseSession", Logging());
    call.Handle("session", session);
    return Run(Fn::VIMCloseSession, call, [&]() -> VIMSTATUS {
        if (!state->sessions.erase(session)) return BadArgument("The session is not open.");
        // The session's books and unsent messages end with it.
        std::erase_if(state->books, [&](const auto& b) { return b.second.session == session; });
        std::erase_if(state->messages, [&](const auto& m) { return m.second.session == session; });
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMGetDefaultSessionInfo(uint16_t pathSize, char* postOfficePath, uint16_t nameSize, char* loginName) {
    CallRecord call("VIMGetDefaultSessionInfo", Logging());
    call.Number("pathSize", pathSize).Pointer("postOfficePath", postOfficePath);
    call.Number("nameSize", nameSize).Pointer("loginName", loginName);
    return Run(Fn::VIMGetDefaultSessionInfo, call, [&]() -> VIMSTATUS {
        if ((pathSize && !postOfficePath) || (nameSize && !loginName)) return BadArgument("A text buffer is missing.");
        const LogonConfig& logon = state->config.logon;
        std::string ansi;
        if (!Utf8ToAnsi(logon.defaultPostOfficePath, ansi) || !Utf8ToAnsi(logon.defaultLoginName, ansi))
            return Fail(VIM_STATUS_FAILURE, "The default login has no form in the code page " +
                                                std::to_string(CallerCodePage()) + ".");
        CopyAnsi(postOfficePath, pathSize, logon.defaultPostOfficePath);
        CopyAnsi(loginName, nameSize, logon.defaultLoginName);
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMCreateMessage(VIMSession session, const char* messageType, VIMMessage* message) {
    CallRecord call("VIMCreateMessage", Logging());
    call.Handle("session", session).Text("messageType", messageType).Pointer("message", message);
    return Run(Fn::VIMCreateMessage, call, [&]() -> VIMSTATUS {
        if (!state->sessions.count(session)) return BadArgument("The session is not open.");
        if (!messageType || std::strcmp(messageType, "VIM_MAIL") != 0)
            return BadArgument("Only messages of the type VIM_MAIL can be made.");
        if (!message) return BadArgument("The address for the message handle is missing.");
        Message m{session, Mail()};
        m.mail.from = {state->config.senderName, state->config.senderAddress};
        VIMMessage handle = NewHandle(kMessageKind);
        state->messages.emplace(handle, std::move(m));
        *message = handle;
        call.Result("message=" + HandleText(handle));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMSetMessageHeader(VIMMessage message, uint16_t header, uint16_t length, const void* value) {
    const char* text = static_cast<const char*>(value);
    const size_t textLength = text ? strnlen(text, length) : 0;
    CallRecord call("VIMSetMessageHeader", Logging());
    call.Handle("message", message).Number("header", header).Number("length", length).Text("value", text, textLength);
    return Run(Fn::VIMSetMessageHeader, call, [&]() -> VIMSTATUS {
        Message* m = FindMessage(message);
        if (!m) return BadArgument("The message is not known.");
        if (header != VIM_HEADER_SUBJECT) return BadArgument("Header " + std::to_string(header) + " is not supported.");
        if (!text && length) return BadArgument("The header's value is missing.");
        std::string subject;
        if (!FromCaller(text ? text : "", textLength, subject)) return BadArgument(NotInCodePage("The subject"));
        m->mail.subject = std::move(subject);
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMSetMessageRecipient(VIMMessage message, uint64_t recipientClass, const VIMAddressEntry* recipient) {
    CallRecord call("VIMSetMessageRecipient", Logging());
    call.Handle("message", message).Number("recipientClass", recipientClass);
    if (recipient) {
        call.Text("entryName", recipient->entryName, strnlen(recipient->entryName, sizeof recipient->entryName));
        call.Text("attribute98", reinterpret_cast<const char*>(recipient->attribute98), 8);
    } else {
        call.Pointer("recipient", recipient);
    }
    return Run(Fn::VIMSetMessageRecipient, call, [&]() -> VIMSTATUS {
        Message* m = FindMessage(message);
        if (!m) return BadArgument("The message is not known.");
        if (!recipient) return BadArgument("The recipient's entry is missing.");
        std::vector<MailAddress>* list = recipientClass == VIM_CLASS_TO    ? &m->mail.to
                                         : recipientClass == VIM_CLASS_CC  ? &m->mail.cc
                                         : recipientClass == VIM_CLASS_BCC ? &m->mail.bcc
                                                                           : nullptr;
        if (!list) return BadArgument("Recipient class " + std::to_string(recipientClass) + " is not known.");
        size_t book;
        uint64_t index;
        if (!DecodeEntryId(recipient->attribute98, book, index))
            return BadArgument("The recipient's attribute 98 does not name an address-book entry.");
        const AddressBook& b = state->config.books[book];
        list->push_back({b.Name(index), b.Address(index)});
        call.Result("address=\"" + b.Address(index) + "\"");
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMSetMessageItem(VIMMessage message, uint16_t itemClass, const char* itemType, uint16_t flags,
                            const char* itemName, const VIMItemDescriptor* item) {
    CallRecord call("VIMSetMessageItem", Logging());
    call.Handle("message", message).Number("itemClass", itemClass).Text("itemType", itemType);
    call.Number("flags", flags).Text("itemName", itemName);
    if (item) call.Number("byteCount", item->byteCount).Pointer("data", item->data).Text("filePath", item->filePath);
    else call.Pointer("item", item);
    return Run(Fn::VIMSetMessageItem, call, [&]() -> VIMSTATUS {
        Message* m = FindMessage(message);
        if (!m) return BadArgument("The message is not known.");
        if (!item) return BadArgument("The item descriptor is missing.");
        MailPart part;
        if (itemClass == VIM_ITEM_TEXT) {
            if (!itemType || std::strcmp(itemType, "VIM_TEXT") != 0)
                return BadArgument("A text item must be of the type VIM_TEXT.");
            if (item->filePath) return BadArgument("A text item is taken from memory, not from a file.");
            if (item->byteCount && !item->data) return BadArgument("The text item's data is missing.");
            if (!FromCaller(static_cast<const char*>(item->data ? item->data : ""), item->byteCount, part.text))
                return BadArgument(NotInCodePage("The text item"));
        } else if (itemClass == VIM_ITEM_FILE) {
            if (!item->filePath) return BadArgument("A file item needs the path of its file.");
            if (!itemName) return BadArgument("A file item needs the name it travels under.");
            part.isFile = true;
            if (!FromCaller(itemName, std::strlen(itemName), part.attachmentName))
                return BadArgument(NotInCodePage("The file item's name"));
            if (!FromCaller(item->filePath, std::strlen(item->filePath), part.filePathText))
                return BadArgument(NotInCodePage("The file item's path"));
            part.file = PathFromAnsi(item->filePath);
        } else {
            return BadArgument("Item class " + std::to_string(itemClass) + " is not supported.");
        }
        m->mail.parts.push_back(std::move(part));
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMSendMessage(VIMMessage message, const void* reserved, uint16_t flags) {
    CallRecord call("VIMSendMessage", Logging());
    call.Handle("message", message).Pointer("reserved", reserved).Number("flags", flags);
    return Run(Fn::VIMSendMessage, call, [&]() -> VIMSTATUS {
        Message* m = FindMessage(message);
        if (!m) return BadArgument("The message is not known.");
        const bool smtp = state->config.transport == Transport::Smtp;
        if (!smtp && state->config.outbox.empty()) return Fail(VIM_STATUS_FAILURE, "The mail system has no outbox.");
        // A mail addressed to nobody would be "sent" and reach no one: refuse
        // it, as a mail server refuses a message without an envelope recipient.
        if (m->mail.to.empty() && m->mail.cc.empty() && m->mail.bcc.empty())
            return Fail(VIM_STATUS_FAILURE, "The message has no recipient.");
        if (smtp) return SendThroughSmtp(message, *m, call);
        std::string fileName, error;
        if (!DeliverToOutbox(PathFromUtf8(state->config.outbox), m->mail, fileName, error))
            return Fail(VIM_STATUS_FAILURE, "The message cannot be sent: " + error + ".");
        state->messages.erase(message);  // sent: it belongs to the outbox now
        call.Result("mail=\"" + fileName + "\"");
        return VIM_STATUS_SUCCESS;
    });
}

VIMSTATUS VIMOpenAddressBook(VIMSession session, const char* bookName, VIMAddressBook* book) {
    CallRecord call("VIMOpenAddressBook", Logging());
    call.Handle("session", session).Text("bookName", bookName).Pointer("book", book);
    return Run(Fn::VIMOpenAddressBook, call, [&]() -> VIMSTATUS {
        if (!state->sessions.count(session)) return BadArgument("The session is not open.");
        if (!bookName || !book) return BadArgument("The book's name or the address for its handle is missing.");
        const std::vector<AddressBook>& books = state->config.books;
        std::string name;
        const bool known = FromCaller(bookName, std::strlen(bookName), name);
        for (size_t i = 0; known && i < books.size(); ++i) {
            if (books[i].bookName() != name) continue;
            VIMAddressBook handle = NewHandle(kBookKind);
            state->books.emplace(handle, OpenBook{i, session});
            *book = handle;
            call.Result("book=" + HandleText(handle));
            return VIM_STATUS_SUCCESS;
        }
        if (!known) return Fail(VIM_STATUS_FAILURE, NotInCodePage("The address book's name"));
        return Fail(VIM_STATUS_FAILURE, "There is no address book named \"" + name + "\".");
    });
}

VIMSTATUS VIMCloseAddressBook(VIMAddressBook book) {
    CallRecord call("VIMCloseAddressBook", Logging());
    call.Handle("book", book);
    return Run(Fn::VIMCloseAddressBook, call, [&]() -> VIMSTATUS {
        if (!state->books.erase(book)) return BadArgument("The address book is not open.");
        return VIM_STATUS_SUCCESS;
    });
}

// Finds the first match after the position given through `matchPosition` (the
// zero position, or a null pointer, starts at the beginning) and writes its
// position through both pointers that are not null. Attribute 73 matches the
// name, as a whole (36) or its beginning (67), ignoring case; attribute 53
// matches the first letter of the sort key with a one-letter text.
VIMSTATUS VIMMatchAddressBook(VIMAddressBook book, VIMPosition zero, uint32_t reserved, uint16_t attribute,
                              const char* text, uint16_t matchMode, VIMPosition* matchPosition,
                              VIMPosition* entryPosition) {
    CallRecord call("VIMMatchAddressBook", Logging());
    call.Handle("book", book).Position("zero", zero).Number("reserved", reserved).Number("attribute", attribute);
    call.Text("text", text).Number("matchMode", matchMode);
    if (matchPosition) call.Position("matchPosition", *matchPosition);
    else call.Pointer("matchPosition", matchPosition);
    call.Pointer("entryPosition", entryPosition);
    return Run(Fn::VIMMatchAddressBook, call, [&]() -> VIMSTATUS {
        const OpenBook* open = FindBook(book);
        if (!open) return BadArgument("The address book is not open.");
        if (!text) return BadArgument("The text to match is missing.");
        if (matchMode != VIM_MATCH_WHOLE_NAME && matchMode != VIM_MATCH_BEGINNING)
            return BadArgument("Match mode " + std::to_string(matchMode) + " is not supported.");
        int64_t after = -1;
        if (matchPosition && !DecodePosition(*matchPosition, open->book, after))
            return BadArgument("The position is not one of this address book.");
        const AddressBook& b = state->config.books[open->book];
        uint64_t found = 0;
        bool matched;
        std::string utf8;
        if (!FromCaller(text, std::strlen(text), utf8)) return BadArgument(NotInCodePage("The text to match"));
        const std::u32string folded = Folded(utf8);
        if (attribute == VIM_ATTR_ENTRY_NAME) {
            matched = b.MatchName(folded, matchMode == VIM_MATCH_WHOLE_NAME, after, found);
        } else if (attribute == VIM_ATTR_FIRST_LETTER) {
            if (folded.size() != 1) return BadArgument("Attribute 53 is matched with a text of one character.");
            matched = b.MatchFirstLetter(folded[0], after, found);
        } else {
            return BadArgument("Attribute " + std::to_string(attribute) + " cannot be matched.");
        }
        if (!matched) return VIM_STATUS_NO_MATCH;
        VIMPosition position = EncodePosition(open->book, found);
        if (matchPosition) *matchPosition = position;
        if (entryPosition) *entryPosition = position;
        if (Logging()) call.Result("index=" + std::to_string(found) + ", position=" + CallRecord::PositionText(position));
        return VIM_STATUS_SUCCESS;
    });
}

// Moves the position by `skipCount` entries (0: the entry at the position; the
// zero position lies before the first entry) and reads that entry's
// attributes. Where there is no entry (before the first or after the last),
// `delivered` is cleared, nothing is written and the position stays where it
// was; the status is 0 in both cases. `more` tells whether an entry follows.
VIMSTATUS VIMEnumerateAddressBookEntries(VIMAddressBook book, VIMPosition zero, uint32_t reserved,
                                         VIMPosition* position, int64_t skipCount, uint16_t descriptorCount,
                                         VIMAttributeDescriptor* descriptors, uint16_t* delivered, uint16_t flags,
                                         uint32_t reserved2, uint16_t* more) {
    CallRecord call("VIMEnumerateAddressBookEntries", Logging());
    call.Handle("book", book).Position("zero", zero).Number("reserved", reserved);
    if (position) call.Position("position", *position);
    else call.Pointer("position", position);
    call.Signed("skipCount", skipCount).Descriptors("descriptors", descriptorCount, descriptors);
    call.Number("flags", flags).Number("reserved2", reserved2);
    return Run(Fn::VIMEnumerateAddressBookEntries, call, [&]() -> VIMSTATUS {
        const OpenBook* open = FindBook(book);
        if (!open) return BadArgument("The address book is not open.");
        if (!position) return BadArgument("The position is missing.");
        int64_t current;
        if (!DecodePosition(*position, open->book, current))
            return BadArgument("The position is not one of this address book.");
        VIMSTATUS checked = CheckDescriptors(descriptorCount, descriptors);
        if (checked != VIM_STATUS_SUCCESS) return checked;
        const uint64_t size = state->config.books[open->book].size();
        int64_t target;
        bool there = !__builtin_add_overflow(current, skipCount, &target) && target >= 0 &&
                     static_cast<uint64_t>(target) < size;
        if (!there) {
            if (delivered) *delivered = 0;
            if (more) *more = 0;
            call.Result("delivered=0");
            return VIM_STATUS_SUCCESS;
        }
        WriteAttributes(open->book, static_cast<uint64_t>(target), descriptorCount, descriptors);
        *position = EncodePosition(open->book, static_cast<uint64_t>(target));
        if (delivered) *delivered = 1;
        if (more) *more = static_cast<uint64_t>(target) + 1 < size ? 1 : 0;
        if (Logging()) call.Result("delivered=1, index=" + std::to_string(target));
        return VIM_STATUS_SUCCESS;
    });
}

#ifndef VIM32_WITHOUT_GET_AB_ENTRY_ATTRIBUTES
VIMSTATUS VIMGetABEntryAttributes(VIMAddressBook book, VIMPosition position, uint32_t reserved,
                                  uint16_t descriptorCount, VIMAttributeDescriptor* descriptors) {
    CallRecord call("VIMGetABEntryAttributes", Logging());
    call.Handle("book", book).Position("position", position).Number("reserved", reserved);
    call.Descriptors("descriptors", descriptorCount, descriptors);
    return Run(Fn::VIMGetABEntryAttributes, call, [&]() -> VIMSTATUS {
        const OpenBook* open = FindBook(book);
        if (!open) return BadArgument("The address book is not open.");
        int64_t index;
        if (!DecodePosition(position, open->book, index) || index < 0)
            return BadArgument("The position designates no entry of this address book.");
        VIMSTATUS checked = CheckDescriptors(descriptorCount, descriptors);
        if (checked != VIM_STATUS_SUCCESS) return checked;
        WriteAttributes(open->book, static_cast<uint64_t>(index), descriptorCount, descriptors);
        return VIM_STATUS_SUCCESS;
    });
}
#endif

}  // extern "C"
