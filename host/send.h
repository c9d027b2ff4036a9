// The steps of `exporthost send`, for the send command and for commands that
// open a destination the same way.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/secret_text.h"

// The send command's arguments as parsed. A new option is one field here and
// one row in the option tables of cmd_send.cpp.
struct SendArguments {
    std::optional<std::string> to, cc, bcc, subject, message, messageFile, user, passwordFile, locale;
    std::optional<std::string> optionsFile, saveOptionsFile, mailLog;
    bool noDialogs = false;
    bool interactive = false;
    bool wide = false;  // the stored options files hold the wide form
    std::vector<std::string> files;
};

// Parses the arguments after "send"; false with `error` for a wrong command line.
bool ParseSendArguments(const std::vector<std::string>& args, SendArguments& parsed, std::string& error);

// The texts of a pointer-form options record, owned here so that the record's
// addresses stay valid while the destination opens.
struct OptionTexts {
    std::string to, cc, bcc, subject, message, user;
    SecretText password;
    bool haveUser = false;
};
// Reads the message file and the password as the arguments say; false with
// `error` when a file cannot be read.
bool CollectOptionTexts(const SendArguments& args, OptionTexts& texts, std::string& error);
// The pointer-form record over `texts` (absent texts are 0).
VIMMailOptions PointerOptions(const OptionTexts& texts);

// The report files as the host describes them to the plug-in.
class ReportFiles {
public:
    // False with `error` when a file does not exist or there are too many.
    bool Describe(const SendArguments& args, std::string& error);
    const ExportJobInfo* JobInfo() const { return &job_; }
    const ExportFileList* FileList() const { return &list_; }
    size_t Count() const { return paths_.size(); }
    // On a terminal (stderr), the files and their sizes as they are handed to
    // the plug-in; nothing on a pipe or file.
    void ShowProgress() const;

private:
    std::vector<std::string> paths_;
    std::vector<std::string> shown_;  // each file as given, UTF-8
    std::vector<uintmax_t> sizes_;
    std::vector<const char*> pathPointers_;
    std::vector<ExportFileEntry> entries_;
    std::vector<ExportFileEntry*> entryPointers_;
    ExportJobInfo job_{};
    ExportFileList list_{};
};

// What to do about the plug-in's code and error text, for a send with `args`;
// empty when exporthost cannot tell.
std::string AdviceFor(int32_t code, const char* errorText, const SendArguments& args);
// Opens the destination: `options` is a pointer-form record, a stored (flat)
// block, or null for the Send Mail dialog. Prints the error text, and what to
// do about it, on failure.
int32_t OpenDestination(PluginLibrary& plugin, const ReportFiles& files, const VIMMailOptions* options,
                        UXDHandle* handle, const SendArguments& args);
// Exports the files and closes the destination; prints the error text, and
// what to do about it, on failure.
int32_t ExportAndClose(PluginLibrary& plugin, UXDHandle handle, const ReportFiles& files, const SendArguments& args);

// Where the mail went (the outbox's file with its recipients, or the server
// and its queue id), as the mail system's log at `mailLog` records this
// process's last delivery.
void PrintDelivery(const std::optional<std::string>& mailLog);

// A stored options block for opening (send --options FILE [--wide]), as the
// ANSI flat block that UXDInitExportDestination takes; a wide file is converted
// by the plug-in. Wiped and freed when it goes.
class StoredOptions {
public:
    explicit StoredOptions(PluginLibrary& plugin);
    ~StoredOptions();
    StoredOptions(const StoredOptions&) = delete;
    StoredOptions& operator=(const StoredOptions&) = delete;
    // 0, or the exit status with the reason printed.
    int Read(const std::string& path, bool wide);
    const VIMMailOptions* block() const;

private:
    PluginLibrary& plugin_;
    std::string bytes_;
    VIMMailOptions* converted_ = nullptr;
};

// Stores the open destination's options block in `path` (send --save-options
// FILE [--wide]); 0, or the exit status with the reason printed.
int SaveDestinationOptions(PluginLibrary& plugin, UXDHandle handle, const std::string& path, bool wide);
