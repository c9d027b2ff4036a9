// The outbox: a Maildir into which every sent message is written as one MIME
// mail (.eml), first into tmp/ and then renamed into new/, so that new/ never
// holds half a mail. Beside it, envelope/<mail file name>.json keeps every
// envelope recipient, Bcc included, which the mail's headers do not show.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vim32 {

struct MailAddress {
    std::string name;     // windows-1252
    std::string address;  // ASCII
};

struct MailPart {
    bool isFile = false;
    std::string text;                  // a text part: its bytes, windows-1252
    std::string attachmentName;        // a file part: the name it travels under
    std::filesystem::path file;        // a file part: read when the mail is written
};

struct Mail {
    MailAddress from;
    std::vector<MailAddress> to, cc, bcc;
    std::string subject;
    std::vector<MailPart> parts;
};

// Writes the mail into the Maildir at `outbox` (tmp/, new/, cur/ and envelope/
// are made when missing). Files are streamed in chunks, so memory stays flat
// for any size. On failure nothing is left in new/ or tmp/, and `error` says why.
bool DeliverToOutbox(const std::filesystem::path& outbox, const Mail& mail, std::string& mailFileName,
                     std::string& error);

}  // namespace vim32
