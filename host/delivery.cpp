// After sending: where the mail went, as the mail system's log says (the file
// that `send --mail-log` names, which vim32's configuration writes as "log"),
// and to whom, from the envelope that an outbox keeps beside the mail. The
// host reads only what the mail system writes for its administrator, never
// the mail system's configuration.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "host/send.h"

namespace {
namespace fs = std::filesystem;

// The value of `name="..."` in a log line, its escapes undone (\" \\ \xHH
// \uXXXX); false when the line has no such field.
bool Field(const std::string& line, const char* name, std::string& value) {
    const std::string start = std::string(" ") + name + "=\"";
    size_t at = line.find(start);
    if (at == std::string::npos) return false;
    value.clear();
    for (at += start.size(); at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') return true;
        if (c != '\\' || at + 1 >= line.size()) {
            value += c;
            continue;
        }
        c = line[++at];
        const size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 0;
        if (digits == 0) {
            value += c;
            continue;
        }
        if (at + digits >= line.size()) return false;
        const unsigned long code = std::strtoul(line.substr(at + 1, digits).c_str(), nullptr, 16);
        at += digits;
        if (c == 'x') {
            value += static_cast<char>(code);
        } else if (code < 0x800) {  // the escaped characters are C1 controls and U+2028/9
            value += static_cast<char>(0xC0 | (code >> 6));
            value += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            value += static_cast<char>(0xE0 | (code >> 12));
            value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return false;
}

// The last delivery this process made that the log records: its line, or
// empty. Other processes append to the same log; each line names its process.
// A line reads "TIME vim32[PID] user="ACCOUNT" delivered ...": the account is
// quoted with its '"' and '\' escaped.
std::string OwnDelivery(const std::string& log) {
    const std::string mark = " vim32[" + std::to_string(ProcessId()) + "] ";
    std::string last;
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        size_t at = line.find(mark);
        if (at != std::string::npos) {
            at += mark.size();
            if (line.compare(at, 6, "user=\"") == 0) {
                for (at += 6; at < line.size() && line[at] != '"'; ++at)
                    if (line[at] == '\\') ++at;
                at += 2;  // the quote and the blank after it
            }
            if (line.compare(at, 10, "delivered ") == 0) last = line;
        }
        start = end + 1;
    }
    return last;
}

// The queue id in a reply to the final dot, in the forms servers give it:
// "250 2.0.0 Ok: queued as 4F1A2B3C" (Postfix), "250 OK id=1qA2b3-0004cD-5e"
// (Exim); empty for a reply that names none.
std::string QueueId(const std::string& reply) {
    for (const char* mark : {"queued as ", "id="}) {
        size_t at = reply.find(mark);
        if (at == std::string::npos) continue;
        at += std::strlen(mark);
        size_t end = reply.find_first_of(" ;,)>", at);
        return reply.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return {};
}

// "Name <address>, ..." of one class of the mail's envelope, where the mail
// system lists every recipient (Bcc too, which the mail itself never shows).
std::string Recipients(const nlohmann::json& list) {
    std::string text;
    if (!list.is_array()) return text;
    for (const nlohmann::json& recipient : list) {
        if (!recipient.is_object()) continue;
        std::string name = recipient.value("name", std::string());
        std::string address = recipient.value("address", std::string());
        if (!text.empty()) text += ", ";
        text += name.empty() ? "<" + address + ">" : name + " <" + address + ">";
    }
    return text;
}

// The recipients that an outbox keeps in envelope/<mail file name>.json.
void PrintEnvelope(const fs::path& mail) {
    std::string text, error;
    const fs::path envelope = mail.parent_path().parent_path() / "envelope" / (mail.filename().string() + ".json");
    nlohmann::json recipients;
    if (ReadWholeFile(envelope, text, error)) recipients = nlohmann::json::parse(text, nullptr, false);
    if (!recipients.is_object()) {
        PrintLine("(the mail system keeps no envelope for it)");
        return;
    }
    for (const char* recipientClass : {"to", "cc", "bcc"}) {
        std::string list = recipients.contains(recipientClass) ? Recipients(recipients[recipientClass]) : "";
        if (!list.empty()) PrintLine(std::string(recipientClass) + ": " + list);
    }
}
}  // namespace

void PrintDelivery(const std::optional<std::string>& mailLog) {
    if (!mailLog) {
        PrintLine("(where the mail went: give --mail-log, the log that the mail system's configuration names)");
        return;
    }
    std::string log, error;
    if (!ReadWholeFile(PathFromText(*mailLog), log, error)) {
        PrintLine("(where the mail went is not known: " + error + ")");
        return;
    }
    const std::string line = OwnDelivery(log);
    std::string mail, server, reply;
    if (Field(line, "mail", mail)) {
        PrintLine("mail: " + mail);
        PrintEnvelope(PathFromText(mail));
    } else if (Field(line, "server", server) && Field(line, "reply", reply)) {
        const std::string queueId = QueueId(reply);
        PrintLine("mail: sent to " + server + (queueId.empty() ? "" : ", queue id " + queueId) +
                  " (the server's reply: " + reply + ")");
    } else {
        PrintLine("(" + Utf8Path(PathFromText(*mailLog)) + " records no delivery of this process)");
    }
}
