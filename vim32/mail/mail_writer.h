// The mail as vim32 writes it: its addresses, texts and files, and the writer
// that makes its bytes (RFC 5322 headers, MIME parts) piece by piece into a
// sink. The outbox (outbox.h) and the SMTP transport (smtp.h) send the same
// bytes through it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vim32 {

// A mail address as the outbox writes it: printable ASCII, one "@", no blanks
// and none of the characters that delimit an address in a header.
bool IsMailAddress(const std::string& address);

struct MailAddress {
    std::string name;     // UTF-8
    std::string address;  // ASCII
};

struct MailPart {
    bool isFile = false;
    std::string text;                  // a text part, UTF-8
    std::string attachmentName;        // a file part: the name it travels under, UTF-8
    std::filesystem::path file;        // a file part: read when the mail is written
    std::string filePathText;          // a file part: its path as the caller gave it, UTF-8, for messages
    unsigned callerCodePage = 0;       // a file part: the caller's ANSI code page, a text's charset without a better sign
};

struct Mail {
    MailAddress from;
    std::vector<MailAddress> to, cc, bcc;
    std::string subject;  // UTF-8
    std::vector<MailPart> parts;
};

// Where WriteMail puts the mail's bytes, piece by piece.
class MailSink {
public:
    virtual ~MailSink() = default;
    virtual void Write(std::string_view text) = 0;
    // False once a write has failed; the writer then stops.
    virtual bool ok() const = 0;
};

// A name no other mail of this or another process takes; the mail's
// Message-ID and boundary are made of it.
std::string UniqueMailName();
// What a send learns of its attachment files, once, before anything is
// written: each file's size and time and, for a text, its charset (the one
// pass that reads a text before the send, over at most kCharsetPassBytes of
// it). The mail's headers (its SIZE, each text's charset) are made from these,
// and the mail is written against them: a file whose size or time is no longer
// the one learnt is refused, since what was announced would not fit it.
struct FileFacts {
    uint64_t size = 0;
    std::filesystem::file_time_type time{};
    std::string charset;
};
using MailFiles = std::vector<FileFacts>;  // one per part, in order (empty for a text part)
constexpr uint64_t kCharsetPassBytes = 64ull << 20;
// False, and why in `error`, when a file cannot be found or a text cannot be read.
bool LearnFiles(const Mail& mail, MailFiles& files, std::string& error);

// "<unique@domain>": the mail's Message-ID, in the domain of its sender's
// address, which is the sender's own (spam filters score a made-up one such
// as vim32.invalid).
std::string MessageId(const Mail& mail, const std::string& uniqueName);
// Writes the mail (headers, texts, files streamed in chunks) into `sink`. On a
// file that cannot be read, or that changed since its facts were learnt,
// returns false and says why in `error`; a sink that fails stops the writing,
// and the caller knows why.
bool WriteMail(MailSink& sink, const Mail& mail, const MailFiles& files, const std::string& uniqueName,
               std::string& error);
// The number of bytes WriteMail writes for this mail and name, from the
// files' facts; nothing is read.
uint64_t MailSize(const Mail& mail, const MailFiles& files, const std::string& uniqueName);

}  // namespace vim32
