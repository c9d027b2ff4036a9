// The mail system's configuration: the JSON file that VIM32_CONFIG names,
// read at VIMInitialize. Texts are held in windows-1252, as the VIM calls pass
// them; paths stay UTF-8 until they are opened.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/vim32/address_book.h"

namespace vim32 {

enum class LogonMode { None, Password, Login };

struct LogonConfig {
    LogonMode require = LogonMode::None;
    std::string password;
    std::string loginName;
    std::string postOfficePath;
    uint16_t wrongPasswordStatus = 23;
    std::string defaultLoginName;
    std::string defaultPostOfficePath;
};

struct InjectedFailure {
    std::string function;
    uint64_t call = 0;  // counted from 1 over the process
    uint16_t status = 0;
};

struct Config {
    std::string product = "NOTES";
    std::string outbox;   // UTF-8 path; empty: sending fails
    std::string callLog;  // UTF-8 path; empty: no call log
    LogonConfig logon;
    std::string senderName = "VIM User";
    std::string senderAddress = "vim.user@example.com";
    std::vector<AddressBook> books;  // in the configuration's order
    std::vector<InjectedFailure> failures;
};

// Parses a configuration; on failure returns false and a message that says
// what is wrong and where.
bool ParseConfig(const std::string& jsonText, Config& config, std::string& error);
// Overwrites a text that held a secret before it is freed.
void WipeText(std::string& text);
// Reads the file that VIM32_CONFIG names and parses it.
bool LoadConfigFromEnvironment(Config& config, std::string& error);

}  // namespace vim32
