// The mail system's configuration: the JSON file that VIM32_CONFIG names (or,
// when it is not set, vim32.json beside the library), read at VIMInitialize.
// Texts and paths are held in UTF-8, as the file has them; the VIM calls
// convert texts to and from the caller's code page.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "books/address_book.h"
#include "directory/directory_connection.h"
#include "mail/smtp.h"
#include "system/wiped.h"

namespace vim32 {

enum class LogonMode { None, Password, Login };

struct LogonConfig {
    LogonMode require = LogonMode::None;
    SecretString password;     // given in the configuration, or read from passwordFile at VIMInitialize
    std::string passwordFile;  // UTF-8 path; its first line is the password
    bool passwordFileShared = false;  // other accounts may read passwordFile (POSIX mode)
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

enum class Transport { Outbox, Smtp };
enum class EventLogMode { None, Failures, All };  // which events go to Windows' event log
// A book of the configuration: its entries listed or generated, or a
// directory that serves them.
struct ConfiguredBook {
    std::string name;  // UTF-8
    AddressBook list;  // a directory's is empty
    bool isDirectory = false;
    DirectorySettings directory;
};

struct Config {
    std::string product = "NOTES";
    Transport transport = Transport::Outbox;
    SmtpConfig smtp;
    std::string outbox;   // UTF-8 path; empty: sending to the outbox fails
    std::string callLog;  // UTF-8 path; empty: no call log
    std::string log;      // UTF-8 path of the administrator's log (admin_log.h); empty: none
    LogonConfig logon;
    std::string senderName = "VIM User";
    std::string senderAddress = "vim.user@example.com";
    std::vector<ConfiguredBook> books;  // in the configuration's order
    std::vector<InjectedFailure> failures;
    EventLogMode eventLog = EventLogMode::Failures;  // Windows' event log; natively there is none
    bool smtpIgnored = false;  // an "smtp" block beside the outbox transport, not read
    std::vector<std::string> plainSecretFiles;  // on Windows: password files not protected with DPAPI
};

// What the configuration leaves unused, which the check says in its delivery
// step: the "smtp" block beside "transport": "outbox" (empty: nothing).
std::string UnusedSettings(const Config& config);

// Overwrites every password a configuration holds (the logon's, SMTP's and
// the directories'), before it is emptied or goes.
void WipeSecrets(Config& config);
// Parses a configuration; on failure returns false and a message with the
// line, the column and the key path of the fault and what is wrong, never a
// text read from the file.
bool ParseConfig(const std::string& jsonText, Config& config, std::string& error);
// True for the host names and addresses that only reach this machine.
bool IsLoopbackHost(const std::string& host);
// The configuration's file: the one VIM32_CONFIG names, or vim32.json beside
// the library; false, and why, when there is none.
bool ConfigFilePath(std::string& utf8Path, std::string& error);
// Reads the file that VIM32_CONFIG names (or vim32.json beside the library)
// and parses it; reads the password files of the logon, SMTP and the
// directories. Every relative path (outbox, log, callLog, password and CA
// files) is taken from the configuration file's folder. A
// refused configuration still gives its "log" when the file is JSON that names
// one, so that the refusal reaches the administrator's log.
bool LoadConfigFromEnvironment(Config& config, std::string& error);

}  // namespace vim32
