// After sending: where the mail system put the mail, and to whom it went, read
// from its configuration (VIM32_CONFIG names it) and from the mail itself.
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "host/send.h"

namespace {
namespace fs = std::filesystem;

// A path as UTF-8, the console's encoding.
std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The outbox folder of the configuration, or empty when there is none to read.
fs::path ConfiguredOutbox(std::string& why) {
    const char* configPath = std::getenv("VIM32_CONFIG");
    if (!configPath || !*configPath) {
        why = "VIM32_CONFIG is not set";
        return {};
    }
    std::string text, error;
    if (!ReadWholeFile(configPath, text, error)) {
        why = error;
        return {};
    }
    nlohmann::json config = nlohmann::json::parse(text, nullptr, false);
    if (config.is_discarded() || !config.is_object() || !config.contains("outbox") || !config["outbox"].is_string()) {
        why = "the configuration names no outbox";
        return {};
    }
    const std::string outbox = config["outbox"].get<std::string>();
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
        PrintLine("(no mail in " + Utf8(outbox / "new") + ")");
        return;
    }
    PrintLine("mail: " + Utf8(mail));
    std::string text, error;
    const fs::path envelope = outbox / "envelope" / (mail.filename().string() + ".json");
    nlohmann::json recipients;
    if (ReadWholeFile(envelope.string(), text, error)) recipients = nlohmann::json::parse(text, nullptr, false);
    if (!recipients.is_object()) {
        PrintLine("(the mail system keeps no envelope for it)");
        return;
    }
    for (const char* recipientClass : {"to", "cc", "bcc"}) {
        std::string list = recipients.contains(recipientClass) ? Recipients(recipients[recipientClass]) : "";
        if (!list.empty()) PrintLine(std::string(recipientClass) + ": " + list);
    }
}
