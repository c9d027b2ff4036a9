#include "mail/outbox.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "system/system.h"

namespace vim32 {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPage = 4096;

// A file being written that remembers whether any write failed. It writes
// whole pages only (but for the file's last): what comes in smaller waits in
// a buffer of less than a page, and the rest goes to the file as it is, with
// no copy and no buffer of the C library between (a mail is mostly the large
// writes of its attachments' base64).
class Output : public MailSink {
public:
    explicit Output(std::FILE* file) : file_(file) {
        if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~Output() override {
        if (file_) std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void Write(std::string_view text) override {
        if (!file_ || text.empty()) return;
        if (pending_.size() + text.size() < kPage) {
            pending_.append(text);
            return;
        }
        const size_t fill = pending_.empty() ? 0 : kPage - pending_.size();
        pending_.append(text.substr(0, fill));
        text.remove_prefix(fill);
        Put(pending_);
        pending_.clear();
        const size_t whole = text.size() / kPage * kPage;
        Put(text.substr(0, whole));
        pending_.append(text.substr(whole));
    }
    // Puts the data on the disk before the file is closed: a mail is renamed
    // into new/ only once a crash can no longer leave it empty or cut.
    bool Close() {
        if (!file_) return false;
        Put(pending_);
        pending_.clear();
        bool synced = SyncFile(file_);
        bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok_ && synced && closed;
    }
    bool ok() const override { return file_ && ok_; }

private:
    void Put(std::string_view text) {
        if (ok_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
    }
    std::FILE* file_;
    std::string pending_;  // less than a page
    bool ok_ = true;
};

bool WriteMailFile(const fs::path& target, const Mail& mail, const std::string& uniqueName, std::string& error) {
    Output out(CreateNewFile(target));
    if (!out.ok()) {
        error = "cannot create \"" + PathText(target) + "\"";
        return false;
    }
    MailFiles files;
    if (!LearnFiles(mail, files, error) || !WriteMail(out, mail, files, uniqueName, error)) return false;
    if (!out.Close()) {
        error = "cannot write \"" + PathText(target) + "\"";
        return false;
    }
    return true;
}

// The envelope is written by hand rather than built as an nlohmann document,
// whose destructor allocates (and so could end the process when memory runs
// out). A text is quoted as JSON: its UTF-8 as it is, `"`, `\\` and the
// control characters escaped.
std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string AddressJson(const MailAddress& a) {
    return "{\"name\": " + JsonQuoted(a.name) + ", \"address\": " + JsonQuoted(a.address) + "}";
}

std::string AddressesJson(const std::vector<MailAddress>& list) {
    std::string array = "[";
    for (size_t i = 0; i < list.size(); ++i) array += (i ? ", " : "") + AddressJson(list[i]);
    return array + "]";
}

bool WriteEnvelope(const fs::path& target, const Mail& mail, const std::string& mailFileName, std::string& error) {
    const std::string envelope = "{\n  \"mail\": " + JsonQuoted(mailFileName) + ",\n  \"from\": " + AddressJson(mail.from) +
                                 ",\n  \"to\": " + AddressesJson(mail.to) + ",\n  \"cc\": " + AddressesJson(mail.cc) +
                                 ",\n  \"bcc\": " + AddressesJson(mail.bcc) + "\n}\n";
    Output out(CreateNewFile(target));
    out.Write(envelope);
    if (!out.Close()) {
        error = "cannot write \"" + PathText(target) + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool CheckOutbox(const fs::path& outbox, std::string& error) {
    const std::string probe = "." + UniqueMailName() + ".check";
    for (const char* sub : {"tmp", "new", "cur", "envelope"}) {
        std::error_code ec;
        fs::create_directories(outbox / sub, ec);
        if (ec) {
            error = "cannot make the outbox folder: " + FileErrorText(outbox / sub, ec);
            return false;
        }
        if (std::string(sub) == "cur") continue;  // a delivery never writes there
        std::FILE* file = CreateNewFile(outbox / sub / probe);
        if (!file) {
            error = "cannot create a file in \"" + PathText(outbox / sub) + "\"";
            return false;
        }
        std::fclose(file);
        fs::remove(outbox / sub / probe, ec);
    }
    return true;
}

bool DeliverToOutbox(const fs::path& outbox, const Mail& mail, std::string& mailFileName, std::string& error) {
    std::error_code ec;
    for (const char* sub : {"tmp", "new", "cur", "envelope"}) {
        fs::create_directories(outbox / sub, ec);
        if (ec) {
            error = "cannot make the outbox folder: " + FileErrorText(outbox / sub, ec);
            return false;
        }
    }
    const std::string unique = UniqueMailName();
    mailFileName = unique + ".eml";
    const fs::path tmpMail = outbox / "tmp" / mailFileName;
    const fs::path tmpEnvelope = outbox / "tmp" / (mailFileName + ".json");
    const fs::path envelope = outbox / "envelope" / (mailFileName + ".json");
    auto discard = [&] {
        std::error_code ignored;
        fs::remove(tmpMail, ignored);
        fs::remove(tmpEnvelope, ignored);
    };
    try {
        if (!WriteMailFile(tmpMail, mail, unique, error) || !WriteEnvelope(tmpEnvelope, mail, mailFileName, error)) {
            discard();
            return false;
        }
    } catch (const std::bad_alloc&) {
        discard();
        error = "out of memory";
        return false;
    }
    if (!SyncFolder(outbox / "tmp")) {
        error = "cannot put \"" + PathText(outbox / "tmp") + "\" on the disk";
        discard();
        return false;
    }
    // The envelope goes first: a mail in new/ always has its envelope.
    fs::rename(tmpEnvelope, envelope, ec);
    if (!ec) fs::rename(tmpMail, outbox / "new" / mailFileName, ec);
    if (ec) {
        error = "cannot move the mail into \"" + PathText(outbox / "new") + "\": " + ec.message();
        std::error_code ignored;
        fs::remove(envelope, ignored);
        discard();
        return false;
    }
    // The renames on the disk as well. The mail is in new/ by now, where it
    // counts as sent: a failure here cannot be undone and is not reported.
    SyncFolder(outbox / "envelope");
    SyncFolder(outbox / "new");
    return true;
}

}  // namespace vim32
