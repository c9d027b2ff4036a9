// A vim32 mail system for one test: its configuration, outbox and call log in a
// fresh folder, VIM32_CONFIG pointing at it, and readers for what the mail
// system recorded (call log lines, mails in the outbox and their envelopes).
//
//   vim32_fixture::MailSystem mail(R"({"logon": {"require": "password", "password": "pw"},
//                                     "addressBooks": {"VIM_PUBLIC": [{"name": "Ann Lee", "address": "ann@example.com"}]}})");
//   ... run the plug-in ...
//   EXPECT_EQ(mail.Calls("VIMSendMessage").size(), 1u);
//   vim32_fixture::Envelope e = mail.EnvelopeOf(mail.Mails().at(0));
//
// Call log lines read
//   VIMOpenSession(postOfficePath=null, loginName=null, password="***", version=100, characterSet=16, session=&) = 0; session=0x5100000000000001
// (texts quoted with \" and \xHH escapes, null pointers as null, output
// addresses as &, positions as 32 hex digits; after the status, what the call
// wrote back, or "injected" for an injected failure).
//
// Injected failures count a function's calls over the whole process, also
// across configurations: a test that makes several mail systems one after the
// other counts on from the calls made before.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace vim32_fixture {

// The path of vim32 in the build (bin/vim32.dll or bin/libvim32.so), and of the
// build without VIMGetABEntryAttributes (bin/vim32-partial/...).
std::string LibraryPath();
std::string PartialLibraryPath();

struct EnvelopeAddress {
    std::string name;  // UTF-8
    std::string address;
};

// Who a sent mail went to, by class; Bcc is here and never in the mail.
struct Envelope {
    EnvelopeAddress from;
    std::vector<EnvelopeAddress> to, cc, bcc;
};

class MailSystem {
public:
    // The configuration is the JSON text of the vim32 configuration; "outbox"
    // and "callLog" are set to outbox/ and calls.log in the folder unless it
    // gives them.
    explicit MailSystem(const std::string& configJson = "{}");
    ~MailSystem();
    MailSystem(const MailSystem&) = delete;
    MailSystem& operator=(const MailSystem&) = delete;

    // Writes a new configuration (read at the next VIMInitialize that finds
    // VIM not initialized), keeping the folder, outbox and log.
    void Configure(const std::string& configJson);

    const std::filesystem::path& folder() const { return folder_.path(); }
    std::filesystem::path configFile() const { return folder() / "vim32.json"; }
    std::filesystem::path outbox() const { return outbox_; }
    std::filesystem::path callLogFile() const { return callLog_; }

    std::vector<std::string> CallLog() const;
    // The lines of one function, in call order.
    std::vector<std::string> Calls(const std::string& function) const;
    // The names of the functions called, in order.
    std::vector<std::string> CalledFunctions() const;

    // The mails in new/, oldest first; tmp/ never keeps anything once a send
    // has returned.
    std::vector<std::filesystem::path> Mails() const;
    std::vector<std::filesystem::path> FilesInTmp() const;
    std::string MailText(const std::filesystem::path& mail) const;
    Envelope EnvelopeOf(const std::filesystem::path& mail) const;

private:
    testing_support::TempDir folder_;
    std::filesystem::path outbox_;
    std::filesystem::path callLog_;
};

}  // namespace vim32_fixture
