// After sending: where the mail system put the mail, and to whom it went, read
// from its configuration (VIM32_CONFIG names it) and from the mail itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/send.h"

namespace {
namespace fs = std::filesystem;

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

// A header of the mail as it stands (folded lines joined), or empty.
std::string Header(const fs::path& mail, const std::string& name) {
    std::ifstream in(mail, std::ios::binary);
    std::string line, value;
    bool inHeader = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;  // end of the header section
        if (inHeader && (line[0] == ' ' || line[0] == '\t')) {
            value += line;
            continue;
        }
        if (inHeader) break;
        if (line.size() > name.size() && line[name.size()] == ':' &&
            lstrcmpiA(line.substr(0, name.size()).c_str(), name.c_str()) == 0) {
            inHeader = true;
            value = line.substr(name.size() + 1);
            size_t start = value.find_first_not_of(' ');
            value = start == std::string::npos ? std::string() : value.substr(start);
        }
    }
    return value;
}
}  // namespace

void PrintDelivery(const SendArguments& args) {
    std::string why;
    fs::path outbox = ConfiguredOutbox(why);
    if (outbox.empty()) {
        PrintLine("(where the mail went is not known: " + why + ")");
        return;
    }
    fs::path mail = NewestMail(outbox);
    if (mail.empty()) {
        PrintLine("(no mail in " + (outbox / "new").string() + ")");
        return;
    }
    PrintLine("mail: " + mail.string());
    for (const char* name : {"To", "Cc"}) {
        std::string value = Header(mail, name);
        if (!value.empty()) PrintLine(std::string(name) == "To" ? "to: " + value : "cc: " + value);
    }
    if (args.bcc && !args.bcc->empty()) PrintLine("bcc (not in the mail's headers): " + AnsiToUtf8(*args.bcc));
}
