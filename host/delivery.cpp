// After sending: where the mail system put the mail, and to whom it went, read
// from its configuration (VIM32_CONFIG names it) and from the mail itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "host/send.h"

namespace {
namespace fs = std::filesystem;

// Reads the top-level "outbox" string of the configuration's JSON text and
// steps over every other value without copying it: the configuration holds
// the mail system's password, and a JSON parser would leave copies of it (in
// its token buffers and values) in freed memory. The mail system has checked
// the text already; this reader only has to stay inside it and find the key.
// It takes comments as the mail system does.
class OutboxReader {
public:
    explicit OutboxReader(const std::string& text) : text_(text) {}

    // False when the text is not an object or names no outbox string.
    bool Read(std::string& outbox) {
        bool found = false;
        if (!Skip('{')) return false;
        Blank();
        if (Skip('}')) return false;
        do {
            std::string key;
            Blank();
            if (!String(&key) || !Skip(':')) return false;
            Blank();
            if (key == "outbox" && Peek() == '"') {
                outbox.clear();
                if (!String(&outbox)) return false;
                found = true;  // as in the mail system, the last one counts
            } else if (!Value()) {
                return false;
            }
            Blank();
        } while (Skip(','));
        return Skip('}') && found;
    }

private:
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool Skip(char c) {
        Blank();
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    // Blanks and comments.
    void Blank() {
        while (at_ < text_.size()) {
            if (std::strchr(" \t\r\n", text_[at_])) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                at_ = std::min(text_.find('\n', at_), text_.size());
            } else if (text_.compare(at_, 2, "/*") == 0) {
                const size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // A string; decoded into `out` when it is given, else only stepped over.
    bool String(std::string* out) {
        if (Peek() != '"') return false;
        for (++at_; at_ < text_.size();) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                if (out) *out += c;
                continue;
            }
            const char escaped = Peek();
            ++at_;
            const char* from = "\"\\/bfnrt";
            const char* to = "\"\\/\b\f\n\r\t";
            if (escaped && std::strchr(from, escaped)) {
                if (out) *out += to[std::strchr(from, escaped) - from];
            } else if (escaped == 'u') {
                uint32_t code;
                if (!Hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00) {  // a surrogate pair
                    uint32_t low;
                    if (text_.compare(at_, 2, "\\u") != 0 || (at_ += 2, !Hex4(low)) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) AppendUtf8(*out, code);
            } else {
                return false;
            }
        }
        return false;
    }
    bool Hex4(uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const char c = Peek();
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Any value, stepped over: a string, an object or array (to its closing
    // bracket, strings inside stepped over as strings), or a number or literal.
    bool Value() {
        const char first = Peek();
        if (first == '"') return String(nullptr);
        if (first == '{' || first == '[') {
            size_t depth = 0;
            do {
                Blank();
                const char c = Peek();
                if (c == '\0') return false;
                if (c == '"') {
                    if (!String(nullptr)) return false;
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') --depth;
                ++at_;
            } while (depth > 0);
            return true;
        }
        const size_t start = at_;
        while (at_ < text_.size() && !std::strchr(",}] \t\r\n/", text_[at_])) ++at_;
        return at_ > start;
    }

    const std::string& text_;
    size_t at_ = 0;
};

// The outbox folder of the configuration, or empty when there is none to read.
fs::path ConfiguredOutbox(std::string& why) {
    std::string configPath;
    if (!EnvironmentText("VIM32_CONFIG", configPath) || configPath.empty()) {
        why = "VIM32_CONFIG is not set";
        return {};
    }
    std::string text, error, outbox;
    if (!ReadWholeFile(PathFromText(configPath), text, error)) {
        why = error;
        return {};
    }
    const bool found = OutboxReader(text).Read(outbox);
    WipeString(text);  // it holds the mail system's password
    if (!found) {
        why = "the configuration names no outbox";
        return {};
    }
    return fs::path(std::u8string(outbox.begin(), outbox.end()));
}

// The newest mail in the outbox's new/ folder.
fs::path NewestMail(const fs::path& outbox) {
    fs::path newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(outbox / "new", ec)) {
        if (!item.is_regular_file(ec)) continue;
        fs::file_time_type time = item.last_write_time(ec);
        if (newest.empty() || time > newestTime || (time == newestTime && item.path() > newest)) {
            newest = item.path();
            newestTime = time;
        }
    }
    return newest;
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
}  // namespace

void PrintDelivery() {
    std::string why;
    fs::path outbox = ConfiguredOutbox(why);
    if (outbox.empty()) {
        PrintLine("(where the mail went is not known: " + why + ")");
        return;
    }
    fs::path mail = NewestMail(outbox);
    if (mail.empty()) {
        PrintLine("(no mail in " + Utf8Path(outbox / "new") + ")");
        return;
    }
    PrintLine("mail: " + Utf8Path(mail));
    std::string text, error;
    const fs::path envelope = outbox / "envelope" / (mail.filename().string() + ".json");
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
