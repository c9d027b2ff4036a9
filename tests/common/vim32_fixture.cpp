#include "tests/common/vim32_fixture.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vim32_fixture {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Utf8(const fs::path& path) {
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Mail names begin with the time of sending, seconds then microseconds.
    std::sort(files.begin(), files.end());
    return files;
}

EnvelopeAddress AddressOf(const json& j) { return {j.at("name").get<std::string>(), j.at("address").get<std::string>()}; }

std::vector<EnvelopeAddress> AddressesOf(const json& j) {
    std::vector<EnvelopeAddress> list;
    for (const json& a : j) list.push_back(AddressOf(a));
    return list;
}

}  // namespace

std::string LibraryPath() {
#ifdef _WIN32
    return (testing_support::BinDir() / "vim32.dll").string();
#else
    return (testing_support::BinDir() / "libvim32.so").string();
#endif
}

std::string PartialLibraryPath() {
#ifdef _WIN32
    return (testing_support::BinDir() / "vim32-partial" / "vim32.dll").string();
#else
    return (testing_support::BinDir() / "vim32-partial" / "libvim32.so").string();
#endif
}

MailSystem::MailSystem(const std::string& configJson)
    : outbox_(folder_.path() / "outbox"), callLog_(folder_.path() / "calls.log") {
    Configure(configJson);
}

MailSystem::~MailSystem() { testing_support::UnsetEnv("VIM32_CONFIG"); }

void MailSystem::Configure(const std::string& configJson) {
    json config = json::parse(configJson, nullptr, true, true);
    if (!config.is_object()) throw std::runtime_error("the vim32 configuration must be a JSON object");
    if (!config.contains("outbox")) config["outbox"] = Utf8(outbox_);
    else outbox_ = fs::path(std::u8string(reinterpret_cast<const char8_t*>(config["outbox"].get<std::string>().c_str())));
    if (!config.contains("callLog")) config["callLog"] = Utf8(callLog_);
    else callLog_ = fs::path(std::u8string(reinterpret_cast<const char8_t*>(config["callLog"].get<std::string>().c_str())));
    testing_support::WriteFile(configFile(), config.dump(2));
    testing_support::SetEnv("VIM32_CONFIG", Utf8(configFile()));
}

std::vector<std::string> MailSystem::CallLog() const {
    std::vector<std::string> lines;
    std::ifstream in(callLog_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> MailSystem::Calls(const std::string& function) const {
    std::vector<std::string> lines;
    for (const std::string& line : CallLog())
        if (line.compare(0, function.size() + 1, function + "(") == 0) lines.push_back(line);
    return lines;
}

std::vector<std::string> MailSystem::CalledFunctions() const {
    std::vector<std::string> names;
    for (const std::string& line : CallLog()) names.push_back(line.substr(0, line.find('(')));
    return names;
}

std::vector<fs::path> MailSystem::Mails() const { return FilesIn(outbox_ / "new"); }

std::vector<fs::path> MailSystem::FilesInTmp() const { return FilesIn(outbox_ / "tmp"); }

std::string MailSystem::MailText(const fs::path& mail) const { return testing_support::ReadFile(mail); }

Envelope MailSystem::EnvelopeOf(const fs::path& mail) const {
    json j = json::parse(testing_support::ReadFile(outbox_ / "envelope" / (mail.filename().string() + ".json")));
    Envelope e;
    e.from = AddressOf(j.at("from"));
    e.to = AddressesOf(j.at("to"));
    e.cc = AddressesOf(j.at("cc"));
    e.bcc = AddressesOf(j.at("bcc"));
    return e;
}

}  // namespace vim32_fixture
