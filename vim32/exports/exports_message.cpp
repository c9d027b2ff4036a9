// vim32's exports of messages: a message is built from its header, recipients
// and items and sent into the Maildir outbox (outbox.h) or to an SMTP server
// (smtp.h).
#include "exports/exports.h"

#include <cstdio>
#include <cstring>

#include "books/positions.h"
#include "mail/outbox.h"
#include "mail/smtp.h"
#include "net/oauth2_token.h"
#include "system/system.h"
#include "text/ansi_text.h"
#include "text/status_text.h"

namespace vim32 {
namespace {

// Each export here notes its arguments in a CallRecord and does its work inside Boundary and Run.
// A caller creates a message under a handle, sets its subject, appends recipients and items in
// separate calls, and then sends it; between the calls the message waits in state->messages, where
// each later call finds it by its handle. The configured transport decides whether the collected
// mail goes to the Maildir outbox or over the SMTP link. A successful send erases the message, so
// its handle is unknown afterwards; a failed send leaves it in place with its content.
size_t RecipientCount(const Mail& mail) { return mail.to.size() + mail.cc.size() + mail.bcc.size(); }

// The name and address of the entry that attribute 98 names: a listed book's,
// or a directory entry as it was shown.
bool RecipientOf(size_t book, uint64_t index, MailAddress& out) {
    // Both numbers are decoded from bytes the caller hands in, so each is checked before it serves
    // as a subscript: with 2 configured books, book 2 is refused here.
    if (book >= state->config.books.size()) return false;
    const ConfiguredBook& b = state->config.books[book];
    if (!b.isDirectory) {
        if (index >= b.list.size()) return false;
        out = {b.list.Name(index), b.list.Address(index)};
        return true;
    }
    const DirectoryRecipients::Recipient* r = state->directoryRecipients.Find(book, index);
    if (!r) return false;
    // An entry whose address fails IsMailAddress still counts as found, but with an empty address.
    // VIMSetMessageRecipient can then tell it from an unknown entry and name it in the failure
    // text.
    out = {r->name, IsMailAddress(r->address) ? r->address : std::string()};
    return true;
}

// The pointer leads to the stored message itself, so changes through it are kept, and it must not
// be used once that message is erased. A handle whose message was sent, or whose session was
// closed, gives null.
Message* FindMessage(VIMMessage handle) {
    auto it = state->messages.find(handle);
    return it == state->messages.end() ? nullptr : &it->second;
}

// The explanation says what failed, ending with the server's reply.
VIMSTATUS SendThroughSmtp(VIMMessage message, const Message& m, CallRecord& call) {
    const SmtpConfig& smtp = state->config.smtp;
    // One unique name serves both the send and the MessageId call below, so the id noted in the
    // call record is formed from the name that the send was given.
    const std::string unique = UniqueMailName();
    const std::string sender = smtp.envelopeSender.empty() ? state->config.senderAddress : smtp.envelopeSender;
    std::string error, reply;
    unsigned roundTrips = 0;
    // The counter is read before and after the send, and the difference is noted: 3 before and 4
    // after means that this send made one request.
    const uint64_t tokenRequests = TokenRequests();
    const SmtpFailure failure = state->smtpLink.Send(smtp, sender, m.mail, unique, error, Connect, &reply, &roundTrips);
    // What the send cost over a slow network: the replies it waited for, and
    // the requests for a token.
    call.Result("round-trips=" + std::to_string(roundTrips));
    if (smtp.oauth2.enabled) call.Result("token requests=" + std::to_string(TokenRequests() - tokenRequests));
    // This return comes before the erase, so a message that could not be sent stays under its
    // handle.
    if (failure != SmtpFailure::None) return Fail(StatusOfSmtpFailure(failure), "The message was not sent: " + error + ".");
    // The delivery entry and the message id below both read m, which refers to the stored message,
    // so they have to come before the erase.
    state->adminLog.Delivered("server=" + Quoted(smtp.host + ":" + std::to_string(smtp.port)) + " reply=" +
                              Quoted(reply) + " recipients=" + std::to_string(RecipientCount(m.mail)));
    call.Result("message-id=\"" + MessageId(m.mail, unique) + "\"");
    state->messages.erase(message);  // sent: it belongs to the server now (and `m` with it)
    return VIM_STATUS_SUCCESS;
}

}  // namespace
}  // namespace vim32

using namespace vim32;

extern "C" {

VIMSTATUS VIMCreateMessage(VIMSession session, const char* messageType, VIMMessage* message) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMCreateMessage", Logging());
        // The arguments are recorded before they are checked, so the record of a refused call
        // holds them too.
        call.Handle("session", session).Text("messageType", messageType).Pointer("message", message);
        return Run(Fn::VIMCreateMessage, call, [&]() -> VIMSTATUS {
            if (!state->sessions.count(session)) return BadArgument("The session is not open.");
            // strcmp must not be given a null pointer, hence the order of the two tests. The match
            // is exact, including case.
            if (!messageType || std::strcmp(messageType, "VIM_MAIL") != 0)
                return BadArgument("Only messages of the type VIM_MAIL can be made.");
            if (!message) return BadArgument("The address for the message handle is missing.");
            // The message remembers its session, because VIMCloseSession finds the messages it has
            // to drop by this field.
            Message m{session, Mail()};
            m.mail.from = {state->config.senderName, state->config.senderAddress};
            // The kind fills the handle's top byte and a running number the rest: kind 2 with
            // number 5 would give 0x0200000000000005.
            VIMMessage handle = NewHandle(kMessageKind);
            state->messages.emplace(handle, std::move(m));
            *message = handle;
            call.Result("message=" + HandleText(handle));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMSetMessageHeader(VIMMessage message, uint16_t header, uint16_t length, const void* value) {
    return Boundary([&]() -> VIMSTATUS {
        const char* text = static_cast<const char*>(value);
        // The text ends at the first NUL or after length bytes, whichever comes first, so the
        // value needs no terminator: a length of 10 over "Hi" and a NUL gives 2.
        const size_t textLength = text ? strnlen(text, length) : 0;
        CallRecord call("VIMSetMessageHeader", Logging());
        call.Handle("message", message).Number("header", header).Number("length", length).Text("value", text, textLength);
        return Run(Fn::VIMSetMessageHeader, call, [&]() -> VIMSTATUS {
            Message* m = FindMessage(message);
            if (!m) return BadArgument("The message is not known.");
            if (header != VIM_HEADER_SUBJECT) return BadArgument("Header " + std::to_string(header) + " is not supported.");
            // A null value with length 0 passes this test and sets an empty subject.
            if (!text && length) return BadArgument("The header's value is missing.");
            std::string subject;
            // The conversion goes into a local string, so a text that cannot be converted leaves
            // the earlier subject as it was.
            if (!FromCaller(text ? text : "", textLength, subject)) return BadArgument(NotInCodePage("The subject"));
            m->mail.subject = std::move(subject);
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMSetMessageRecipient(VIMMessage message, uint64_t recipientClass, const VIMAddressEntry* recipient) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMSetMessageRecipient", Logging());
        call.Handle("message", message).Number("recipientClass", recipientClass);
        if (recipient) {
            // The name sits in a fixed array, and strnlen keeps the read inside it even when no
            // NUL ends it.
            call.Text("entryName", recipient->entryName, strnlen(recipient->entryName, sizeof recipient->entryName));
            call.Text("attribute98", reinterpret_cast<const char*>(recipient->attribute98), 8);
        } else {
            call.Pointer("recipient", recipient);
        }
        return Run(Fn::VIMSetMessageRecipient, call, [&]() -> VIMSTATUS {
            Message* m = FindMessage(message);
            if (!m) return BadArgument("The message is not known.");
            if (!recipient) return BadArgument("The recipient's entry is missing.");
            // The class picks the list once, and the address is appended through this pointer at
            // the end; an unknown class gives null and is refused.
            std::vector<MailAddress>* list = recipientClass == VIM_CLASS_TO    ? &m->mail.to
                                             : recipientClass == VIM_CLASS_CC  ? &m->mail.cc
                                             : recipientClass == VIM_CLASS_BCC ? &m->mail.bcc
                                                                               : nullptr;
            if (!list) return BadArgument("Recipient class " + std::to_string(recipientClass) + " is not known.");
            size_t book;
            uint64_t index;
            MailAddress address;
            // DecodeEntryId fills book and index, and RecipientOf runs only if that succeeded, so
            // the two are not read before they are set.
            if (!DecodeEntryId(recipient->attribute98, book, index) || !RecipientOf(book, index, address))
                return BadArgument("The recipient's attribute 98 does not name an address-book entry.");
            if (address.address.empty())
                return Fail(VIM_STATUS_FAILURE, "The directory entry \"" + address.name + "\" has no mail address.");
            call.Result("address=\"" + address.address + "\"");
            // Nothing looks for duplicates: the same entry given twice is listed twice, and
            // RecipientCount counts it twice.
            list->push_back(std::move(address));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMSetMessageItem(VIMMessage message, uint16_t itemClass, const char* itemType, uint16_t flags,
                            const char* itemName, const VIMItemDescriptor* item) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMSetMessageItem", Logging());
        call.Handle("message", message).Number("itemClass", itemClass).Text("itemType", itemType);
        call.Number("flags", flags).Text("itemName", itemName);
        if (item) call.Number("byteCount", item->byteCount).Pointer("data", item->data).Text("filePath", item->filePath);
        else call.Pointer("item", item);
        return Run(Fn::VIMSetMessageItem, call, [&]() -> VIMSTATUS {
            Message* m = FindMessage(message);
            if (!m) return BadArgument("The message is not known.");
            if (!item) return BadArgument("The item descriptor is missing.");
            // The part is put together aside and joins the message only after its checks have
            // passed, so a refused item leaves the message unchanged.
            MailPart part;
            if (itemClass == VIM_ITEM_TEXT) {
                if (!itemType || std::strcmp(itemType, "VIM_TEXT") != 0)
                    return BadArgument("A text item must be of the type VIM_TEXT.");
                if (item->filePath) return BadArgument("A text item is taken from memory, not from a file.");
                // A byteCount of 0 with null data is accepted and makes an empty text part.
                if (item->byteCount && !item->data) return BadArgument("The text item's data is missing.");
                // The length is byteCount, not the place of a NUL, so the caller's text needs no
                // terminator.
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
                // The path is kept twice, as UTF-8 text above and here as a path made from the
                // caller's own bytes. No file content is put into the part at this point.
                part.file = PathFromAnsi(item->filePath);
                part.callerCodePage = CallerCodePage();
            } else {
                return BadArgument("Item class " + std::to_string(itemClass) + " is not supported.");
            }
            // Parts are kept in the order of the calls that added them.
            m->mail.parts.push_back(std::move(part));
            return VIM_STATUS_SUCCESS;
        });
    });
}

VIMSTATUS VIMSendMessage(VIMMessage message, const void* reserved, uint16_t flags) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMSendMessage", Logging());
        call.Handle("message", message).Pointer("reserved", reserved).Number("flags", flags);
        return Run(Fn::VIMSendMessage, call, [&]() -> VIMSTATUS {
            Message* m = FindMessage(message);
            if (!m) return BadArgument("The message is not known.");
            const bool smtp = state->config.transport == Transport::Smtp;
            // An outbox is required only when the transport is not SMTP.
            if (!smtp && state->config.outbox.empty()) return Fail(VIM_STATUS_FAILURE, "The mail system has no outbox.");
            // A mail addressed to nobody would be "sent" and reach no one: refuse
            // it, as a mail server refuses a message without an envelope recipient.
            if (m->mail.to.empty() && m->mail.cc.empty() && m->mail.bcc.empty())
                return Fail(VIM_STATUS_FAILURE, "The message has no recipient.");
            // SendThroughSmtp erases the message when it succeeds, so m must not be touched after
            // this call; its status is returned directly.
            if (smtp) return SendThroughSmtp(message, *m, call);
            std::string fileName, error;
            if (!DeliverToOutbox(PathFromUtf8(state->config.outbox), m->mail, fileName, error))
                return Fail(VIM_STATUS_FAILURE, "The message cannot be sent: " + error + ".");
            const std::u8string mailPath = (PathFromUtf8(state->config.outbox) / "new" / fileName).u8string();
            state->adminLog.Delivered("mail=" + Quoted(std::string(mailPath.begin(), mailPath.end())) +
                                      " recipients=" + std::to_string(RecipientCount(m->mail)));
            // The recipients are counted above because m ends here; fileName is a local string and
            // can still be used below.
            state->messages.erase(message);  // sent: it belongs to the outbox now
            call.Result("mail=\"" + fileName + "\"");
            return VIM_STATUS_SUCCESS;
        });
    });
}

}  // extern "C"
