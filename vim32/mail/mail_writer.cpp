// The mail's bytes: headers, texts and files in MIME form (mime.h), written
// piece by piece into a sink, so a file of any size is streamed.
#include "mail/mail_writer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <random>
#include <system_error>

#include "mail/media_type.h"
#include "mail/mime.h"
#include "system/system.h"

namespace vim32 {

bool IsMailAddress(const std::string& address) {
    size_t at = address.find('@');
    bool ok = at != std::string::npos && at > 0 && at + 1 < address.size() && address.find('@', at + 1) == std::string::npos;
    for (char c : address)
        if (c <= 32 || c >= 127 || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' || c == ')' ||
            c == ';' || c == ':' || c == '\\' || c == '[' || c == ']')
            ok = false;
    return ok;
}

namespace fs = std::filesystem;

namespace {

// An attachment is read in pieces of whole base64 lines (57 bytes) and whole
// pages (4096), a little over 1 MiB: few reads, each straight into the piece.
constexpr size_t kChunkBytes = 57 * 4096 * 5;

// Counts the bytes of a mail; file parts are counted from their sizes.
class Counter : public MailSink {
public:
    void Write(std::string_view text) override { bytes += text.size(); }
    bool ok() const override { return true; }
    uint64_t bytes = 0;
};

// Always 31 characters, so that a mail's size does not depend on the time.
std::string DateHeader() {
    const std::tm utc = UtcNow();
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// One mailbox a line after the first: "To: " takes the first line's first 4 columns.
std::string AddressList(const std::vector<MailAddress>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ",\r\n ";
        out += mime::Mailbox(list[i].name, list[i].address, i ? 1 : 4);
    }
    return out;
}

}  // namespace

std::string MessageId(const Mail& mail, const std::string& uniqueName) {
    const size_t at = mail.from.address.rfind('@');
    const std::string domain = at == std::string::npos ? std::string("vim32.invalid") : mail.from.address.substr(at + 1);
    return "<" + uniqueName + "@" + domain + ">";
}

namespace {

void WriteHeaders(MailSink& out, const Mail& mail, const std::string& uniqueName, const std::string& boundary) {
    out.Write("From: " + mime::Mailbox(mail.from.name, mail.from.address, 6) + "\r\n");
    out.Write("To: " + (mail.to.empty() ? std::string("undisclosed-recipients:;") : AddressList(mail.to)) + "\r\n");
    if (!mail.cc.empty()) out.Write("Cc: " + AddressList(mail.cc) + "\r\n");
    out.Write("Subject: " + mime::UnstructuredValue(mail.subject, 9) + "\r\n");
    out.Write("Date: " + DateHeader() + "\r\n");
    out.Write("Message-ID: " + MessageId(mail, uniqueName) + "\r\n");
    out.Write("MIME-Version: 1.0\r\n");
    out.Write("X-Mailer: vim32\r\n");
    if (!boundary.empty()) out.Write("Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n");
}

void WriteTextPart(MailSink& out, const std::string& text) {
    mime::EncodedText encoded = mime::TextBody(text);
    out.Write(std::string("Content-Type: text/plain; charset=") + mime::kCharset + "\r\n");
    out.Write(std::string("Content-Transfer-Encoding: ") + encoded.transferEncoding + "\r\n\r\n");
    // No line break of our own after the text: in a multipart mail the CRLF
    // before the boundary belongs to the boundary, and a single text ends with
    // the file, so the text comes back as it was given.
    out.Write(encoded.body);
}

// A header of a value and parameters (each as mime::Parameter gives it), each
// on a line of its own where the line would grow past 78 characters; the
// longest media type alone fits a line.
std::string HeaderWithParameters(std::string_view field, std::string_view value,
                                 std::initializer_list<std::string> parameters) {
    std::string header(field);
    header += ':';
    header += field.size() + 2 + value.size() > 78 ? "\r\n " : " ";
    header += value;
    size_t lineLength = header.size() - (header.rfind('\n') == std::string::npos ? 0 : header.rfind('\n') + 1);
    for (const std::string& parameter : parameters) {
        std::string piece = parameter;
        if (piece.rfind("; ", 0) == 0 && lineLength + piece.size() > 78) piece = ";\r\n " + piece.substr(2);
        header += piece;
        const size_t lastBreak = header.rfind('\n');
        lineLength = lastBreak == std::string::npos ? header.size() : header.size() - lastBreak - 1;
    }
    return header + "\r\n";
}

// The part's media type by its name, and a text's charset as it was learnt.
void WriteFilePartHeaders(MailSink& out, const MailPart& part, const FileFacts& facts) {
    const std::string_view mediaType = MediaTypeOf(part.attachmentName);
    const std::string charsetParameter = facts.charset.empty() ? std::string() : "; charset=" + facts.charset;
    out.Write(HeaderWithParameters("Content-Type", mediaType,
                                   {charsetParameter, mime::Parameter("name", part.attachmentName)}));
    out.Write("Content-Transfer-Encoding: base64\r\n");
    out.Write(HeaderWithParameters("Content-Disposition", "attachment",
                                   {mime::Parameter("filename", part.attachmentName)}));
    out.Write("\r\n");
}

// The length of a file's base64 lines: 78 bytes for every 57 of the file, and
// a shorter last line.
void CountFilePart(Counter& out, const MailPart& part, const FileFacts& facts) {
    WriteFilePartHeaders(out, part, facts);
    const uint64_t size = facts.size;
    out.bytes += size / 57 * 78 + (size % 57 ? (size % 57 + 2) / 3 * 4 + 2 : 0);
}

// Streams the file as base64: the chunk buffer and one chunk of output are all
// the memory a file of any size takes. The file must still be what was learnt
// of it: the bytes read are its size, and its time is the same at the end.
bool WriteFilePart(MailSink& out, const MailPart& part, const FileFacts& facts, std::string& error) {
    std::FILE* file = OpenFile(part.file, "rb");
    if (!file) {
        error = "the attachment file \"" + part.filePathText + "\" cannot be opened";
        return false;
    }
    WriteFilePartHeaders(out, part, facts);
    std::setvbuf(file, nullptr, _IONBF, 0);  // each read straight into the chunk
    std::vector<unsigned char> chunk(kChunkBytes);
    std::vector<char> encoded(mime::Base64LinesSize(kChunkBytes));
    bool ok = true;
    uint64_t total = 0;
    for (;;) {
        size_t filled = 0;
        while (filled < chunk.size()) {
            size_t n = std::fread(chunk.data() + filled, 1, chunk.size() - filled, file);
            if (n == 0) break;
            filled += n;
        }
        if (std::ferror(file)) {
            error = "the attachment file \"" + part.filePathText + "\" cannot be read";
            ok = false;
            break;
        }
        total += filled;
        if (total > facts.size) break;  // longer than announced: refused below, nothing more sent
        out.Write(std::string_view(encoded.data(), mime::Base64LinesInto(chunk.data(), filled, encoded.data())));
        if (filled < chunk.size() || !out.ok()) break;
    }
    std::fclose(file);
    std::error_code ec;
    const auto time = fs::last_write_time(part.file, ec);
    if (ok && out.ok() && (total != facts.size || ec || time != facts.time)) {
        error = "the attachment file \"" + part.filePathText + "\" changed while the mail was made (" +
                std::to_string(facts.size) + " bytes were announced): send it again";
        ok = false;
    }
    return ok;
}

// The mail into `out`; with a Counter, files are counted, not read.
bool WriteMailTo(MailSink& out, Counter* counter, const Mail& mail, const MailFiles& files,
                 const std::string& uniqueName, std::string& error) {
    // A message of one text (or of nothing) is a plain text mail.
    const bool multipart = !(mail.parts.empty() || (mail.parts.size() == 1 && !mail.parts[0].isFile));
    const std::string boundary = multipart ? "=_vim32_" + uniqueName : std::string();
    WriteHeaders(out, mail, uniqueName, boundary);
    if (!multipart) {
        WriteTextPart(out, mail.parts.empty() ? std::string() : mail.parts[0].text);
    } else {
        out.Write("\r\nThis is a multi-part message in MIME format.\r\n");
        for (size_t i = 0; i < mail.parts.size(); ++i) {
            const MailPart& part = mail.parts[i];
            out.Write("\r\n--" + boundary + "\r\n");
            if (!part.isFile) WriteTextPart(out, part.text);
            else if (counter) CountFilePart(*counter, part, files[i]);
            else if (!WriteFilePart(out, part, files[i], error)) return false;
            if (!out.ok()) return true;  // the sink's owner knows why
        }
        out.Write("\r\n--" + boundary + "--\r\n");
    }
    return true;
}

}  // namespace

// Time, process, sequence and a random part, without the ':' that Windows
// forbids in a file name.
std::string UniqueMailName() {
    static std::atomic<unsigned> sequence{0};
    static std::mt19937_64 random{std::random_device{}()};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    char name[128];
    std::snprintf(name, sizeof name, "%lld.M%06lldP%luQ%uR%08llx.vim32", micros / 1000000, micros % 1000000,
                  ProcessId(), ++sequence, static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    return name;
}

bool LearnFiles(const Mail& mail, MailFiles& files, std::string& error) {
    files.assign(mail.parts.size(), FileFacts());
    for (size_t i = 0; i < mail.parts.size(); ++i) {
        const MailPart& part = mail.parts[i];
        if (!part.isFile) continue;
        std::error_code ec;
        files[i].size = fs::file_size(part.file, ec);
        if (!ec) files[i].time = fs::last_write_time(part.file, ec);
        if (ec) {
            error = "the attachment file \"" + part.filePathText + "\" cannot be opened";
            return false;
        }
        if (IsTextMediaType(MediaTypeOf(part.attachmentName)) &&
            !FileCharset(part.file, part.callerCodePage, kCharsetPassBytes, files[i].charset)) {
            error = "the attachment file \"" + part.filePathText + "\" cannot be read";
            return false;
        }
    }
    return true;
}

bool WriteMail(MailSink& sink, const Mail& mail, const MailFiles& files, const std::string& uniqueName,
               std::string& error) {
    return WriteMailTo(sink, nullptr, mail, files, uniqueName, error);
}

uint64_t MailSize(const Mail& mail, const MailFiles& files, const std::string& uniqueName) {
    Counter counter;
    std::string unused;
    WriteMailTo(counter, &counter, mail, files, uniqueName, unused);
    return counter.bytes;
}

}  // namespace vim32
