// exporthost send: open the destination for the report files (addressed from
// the command line, or in the Send Mail dialog), export them, close it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/console.h"
#include "host/plugin_language.h"
#include "host/send.h"

namespace {
namespace fs = std::filesystem;

// Options that take a value, and options that stand alone.
struct ValueOption {
    const char* flag;
    std::optional<std::string> SendArguments::*field;
};
const ValueOption kValueOptions[] = {
    {"--to", &SendArguments::to},
    {"--cc", &SendArguments::cc},
    {"--bcc", &SendArguments::bcc},
    {"--subject", &SendArguments::subject},
    {"--message", &SendArguments::message},
    {"--message-file", &SendArguments::messageFile},
    {"--user", &SendArguments::user},
    {"--password-file", &SendArguments::passwordFile},
    {"--locale", &SendArguments::locale},
    {"--options", &SendArguments::optionsFile},
    {"--save-options", &SendArguments::saveOptionsFile},
    {"--mail-log", &SendArguments::mailLog},
};
struct FlagOption {
    const char* flag;
    bool SendArguments::*field;
};
const FlagOption kFlagOptions[] = {
    {"--no-dialogs", &SendArguments::noDialogs},
    {"--interactive", &SendArguments::interactive},
    {"--wide", &SendArguments::wide},
};

const char* const kAddressingFlags[] = {"--to", "--cc", "--bcc", "--subject", "--message", "--message-file",
                                        "--user", "--password-file"};

// The password file, like the message file, holds its text in the ANSI code
// page, as the plug-in takes it: its bytes are handed over as they are.
bool ReadPassword(const SendArguments& args, SecretText& password, std::string& error) {
    if (args.passwordFile) {
        std::string contents;
        if (!ReadWholeFile(PathFromText(*args.passwordFile), contents, error)) return false;
        password.Assign(contents.data(), std::min(contents.find_first_of("\r\n"), contents.size()));
        password.present = true;
        WipeString(contents);
        return true;
    }
    const StartupPassword& environment = EnvironmentPassword();
    if (environment.set) {
        if (!environment.password.present) error = environment.error;
        password.Assign(environment.password.c_str(), environment.password.size());
        password.present = environment.password.present;
        return password.present;
    }
    // Without a password the plug-in asks in its own dialog when it may; a
    // person at a terminal who names a user is asked here.
    if (args.user && InputIsTerminal() && !ReadSecretLine("password: ", password, error)) return error.empty();
    return true;
}
}  // namespace

bool ParseSendArguments(const std::vector<std::string>& args, SendArguments& parsed, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool known = false;
        for (const ValueOption& option : kValueOptions) {
            if (arg != option.flag) continue;
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            parsed.*option.field = args[++i];
            known = true;
        }
        for (const FlagOption& option : kFlagOptions)
            if (arg == option.flag) parsed.*option.field = known = true;
        if (known) continue;
        if (arg == "--password") {
            error = "the password is never taken on the command line: use --password-file or VIMDEST_PASSWORD";
            return false;
        }
        if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            error = "send: unknown option \"" + arg + "\"";
            return false;
        }
        if (arg == "--") {
            parsed.files.insert(parsed.files.end(), args.begin() + i + 1, args.end());
            break;
        }
        parsed.files.push_back(arg);
    }
    if (parsed.locale) {
        uint32_t locale;
        if (!ParseLocale(*parsed.locale, locale)) {
            error = "--locale needs a number from 0 to 65535, not \"" + *parsed.locale + "\"";
            return false;
        }
    }
    if (parsed.files.empty()) {
        error = "send: no report FILE given";
        return false;
    }
    if (parsed.wide && !parsed.optionsFile && !parsed.saveOptionsFile) {
        error = "--wide goes with --options or --save-options";
        return false;
    }
    if (parsed.optionsFile) {
        // The stored block addresses the mail; nothing else may.
        if (parsed.interactive) {
            error = "--options does not go with --interactive";
            return false;
        }
        for (const ValueOption& option : kValueOptions)
            for (const char* flag : kAddressingFlags)
                if (std::string(option.flag) == flag && parsed.*option.field) {
                    error = std::string(flag) + " does not go with --options: the stored block gives it";
                    return false;
                }
        return true;
    }
    if (parsed.interactive) {
        if (parsed.noDialogs) {
            error = "--interactive needs dialogs: drop --no-dialogs";
            return false;
        }
        for (const ValueOption& option : kValueOptions)
            for (const char* flag : kAddressingFlags)
                if (std::string(option.flag) == flag && parsed.*option.field) {
                    error = std::string(flag) + " does not go with --interactive: the dialog asks for it";
                    return false;
                }
        return true;
    }
    if (!parsed.to) {
        error = "send: --to is required (or --interactive)";
        return false;
    }
    if (!parsed.subject) {
        error = "send: --subject is required (or --interactive)";
        return false;
    }
    if (parsed.message && parsed.messageFile) {
        error = "give --message or --message-file, not both";
        return false;
    }
    return true;
}

bool CollectOptionTexts(const SendArguments& args, OptionTexts& texts, std::string& error) {
    const struct {
        const std::optional<std::string>& text;
        std::string& ansi;
        const char* what;
    } fields[] = {{args.to, texts.to, "--to"},           {args.cc, texts.cc, "--cc"},
                  {args.bcc, texts.bcc, "--bcc"},        {args.subject, texts.subject, "--subject"},
                  {args.message, texts.message, "--message"}, {args.user, texts.user, "--user"}};
    for (const auto& field : fields)
        if (field.text && !Utf8ToAnsi(*field.text, field.ansi)) {
            error = CannotHold(std::string(field.what) + " \"" + *field.text + "\"", *field.text);
            return false;
        }
    if (args.messageFile) {
        std::string bytes;
        if (!ReadWholeFile(PathFromText(*args.messageFile), bytes, error)) return false;
        if (!TextFileToAnsi(bytes, "--message-file \"" + *args.messageFile + "\"", texts.message, error)) return false;
    }
    texts.haveUser = args.user.has_value();
    return ReadPassword(args, texts.password, error);
}

VIMMailOptions PointerOptions(const OptionTexts& texts) {
    auto address = [](const char* text) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)); };
    VIMMailOptions options{};
    options.structSize = sizeof(VIMMailOptions);
    options.toNames = address(texts.to.c_str());
    options.ccNames = texts.cc.empty() ? 0 : address(texts.cc.c_str());
    options.bccNames = texts.bcc.empty() ? 0 : address(texts.bcc.c_str());
    options.subject = address(texts.subject.c_str());
    options.message = address(texts.message.c_str());
    options.userName = texts.haveUser ? address(texts.user.c_str()) : 0;
    options.password = texts.password.present ? address(texts.password.c_str()) : 0;
    options.encodedSize = 0;
    return options;
}

bool ReportFiles::Describe(const SendArguments& args, std::string& error) {
    if (args.files.size() > 0xFFFF) {
        error = "at most 65535 report files";
        return false;
    }
    for (const std::string& file : args.files) {
        std::error_code ec;
        const fs::path path = PathFromText(file);
        if (!fs::is_regular_file(path, ec)) {
            error = "no report file \"" + file + "\"";
            return false;
        }
        const fs::path absolute = fs::absolute(path, ec);
        std::string ansi;
        if (!PathToAnsi(absolute, ansi)) {
            error = CannotHold("the report file \"" + Utf8Path(absolute) + "\"", Utf8Path(absolute));
            return false;
        }
        paths_.push_back(ansi);
        shown_.push_back(file);
        sizes_.push_back(fs::file_size(path, ec));
    }
    entries_.resize(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i) {
        entries_[i].useFileName = 0;
        entries_[i].filePath = paths_[i].c_str();
        entryPointers_.push_back(&entries_[i]);
        pathPointers_.push_back(paths_[i].c_str());
    }
    uint32_t locale = 1024;
    if (args.locale) ParseLocale(*args.locale, locale);
    job_.structSize = sizeof(ExportJobInfo);
    job_.fileCount = static_cast<uint16_t>(paths_.size());
    job_.files = entryPointers_.data();
    job_.allowDialogs = args.noDialogs ? 0 : 1;
    job_.localeId = locale;
    list_.paths = pathPointers_.data();
    return true;
}

namespace {
// Whether `text` names `name` as the plug-in's texts do: "<name>".
bool Names(const std::string& text, const std::string& name) {
    return !name.empty() && text.find("<" + name + ">") != std::string::npos;
}

// The names of a --to, --cc or --bcc text, as the plug-in splits them.
std::vector<std::string> NamesOf(const std::optional<std::string>& list) {
    std::vector<std::string> names;
    if (!list) return names;
    for (size_t at = 0; at <= list->size();) {
        size_t end = std::min(list->find(';', at), list->size());
        std::string name = list->substr(at, end - at);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(name);
        at = end + 1;
    }
    return names;
}
}  // namespace

// What a person can do about a failure, where exporthost can tell from the
// plug-in's text: its words are translated, but the names it quotes in angle
// brackets (a recipient, a VIM function, the VIM library) are not.
std::string AdviceFor(int32_t code, const char* errorText, const SendArguments& args) {
    const std::string text = errorText ? AnsiToUtf8(errorText) : std::string();
    // The plug-in gives no text with 6: a name that more than one entry has
    // needs a choice, which --no-dialogs cannot ask for, or a dialog was left.
    if (code == UXD_NOT_COMPLETED && text.empty())
        return args.noDialogs
                   ? "a name matched more than one address-book entry: give each name whole, as only one entry has "
                     "it, or choose among the entries in the Send Mail dialog (send --interactive)"
                   : "a name matched more than one address-book entry and no choice was made, or a dialog was "
                     "cancelled: give each name whole, or choose in the Send Mail dialog (send --interactive)";
    for (const auto* list : {&args.to, &args.cc, &args.bcc})
        for (const std::string& name : NamesOf(*list))
            if (Names(text, name))
                return "check \"" + name + "\" against the mail system's address books, or choose the names in the "
                       "Send Mail dialog (send --interactive)";
    if (Names(text, "VIM.DLL")) {
        // "Function <VIMxxx> is missing from <VIM.DLL>" names a function too.
        bool namesFunction = false;
        for (size_t at = text.find("<VIM"); at != std::string::npos; at = text.find("<VIM", at + 1))
            namesFunction = namesFunction || text.compare(at, 9, "<VIM.DLL>") != 0;
        return namesFunction ? "the mail system's vim32.dll lacks a function the plug-in needs: install a VIM mail "
                               "system of a version that has it"
                             : "no mail system could be loaded: install one whose vim32.dll the plug-in finds "
                               "(beside it or on the PATH)";
    }
    if (Names(text, "VIMInitialize"))
        return "the mail system did not start: check its configuration (VIM32_CONFIG names it) with vim32check";
    if (Names(text, "VIMOpenSession")) {
        const bool passwordGiven = args.passwordFile || EnvironmentPassword().set;
        if (passwordGiven) return "the mail system refused the logon: check the password and --user";
        if (args.noDialogs)
            return "the mail system asks for a logon: give --user with --password-file or VIMDEST_PASSWORD, or "
                   "drop --no-dialogs to be asked";
    }
    return std::string();
}

int32_t OpenDestination(PluginLibrary& plugin, const ReportFiles& files, const VIMMailOptions* options,
                        UXDHandle* handle, const SendArguments& args) {
    UXDHostRecord* record = nullptr;
    int32_t code = plugin.UXDInitExportDestination(nullptr, 0, options, files.JobInfo(), handle, &record);
    if (code != UXD_OK) {
        const char* text = plugin.UXDGetErrorText(nullptr);
        FailPlugin(code, "the destination did not open", text, AdviceFor(code, text, args));
    }
    return code;
}

namespace {
std::string Size(uintmax_t bytes) {
    char text[32];
    if (bytes < 1024) std::snprintf(text, sizeof text, "%ju bytes", bytes);
    else if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}
}  // namespace

// The plug-in exports every file in one call and tells nothing on the way: the
// files are shown as they are handed to it, in that call's order.
void ReportFiles::ShowProgress() const {
    if (!ErrorIsTerminal()) return;
    uintmax_t total = 0;
    for (uintmax_t size : sizes_) total += size;
    std::string shown = "sending " + std::to_string(shown_.size()) + " report file(s), " + Size(total) + ":\n";
    for (size_t i = 0; i < shown_.size(); ++i) shown += "  " + Printable(shown_[i]) + " (" + Size(sizes_[i]) + ")\n";
    WriteText(stderr, shown);
    std::fflush(stderr);
}

int32_t ExportAndClose(PluginLibrary& plugin, UXDHandle handle, const ReportFiles& files, const SendArguments& args) {
    files.ShowProgress();
    int32_t code = plugin.UXDExportToDestination(handle, files.FileList());
    if (code != UXD_OK) {
        const char* text = plugin.UXDGetErrorText(handle);
        FailPlugin(code, "the report was not sent", text, AdviceFor(code, text, args));
    }
    plugin.UXDTermExportDestination(handle, 0);
    return code;
}

int RunSendCommand(PluginLibrary& plugin, const std::vector<std::string>& args) {
    SendArguments parsed;
    std::string error;
    if (!ParseSendArguments(args, parsed, error)) return UsageError(error);
    ReportFiles files;
    if (!files.Describe(parsed, error)) return Fail(kExitHostFailure, error);
    if (parsed.locale) {
        uint32_t locale = 1024;
        ParseLocale(*parsed.locale, locale);
        NoteLanguageFallback(plugin, locale);
    }

    UXDHandle handle = nullptr;
    int32_t code;
    StoredOptions stored(plugin);
    if (parsed.interactive) {
        code = OpenDestination(plugin, files, nullptr, &handle, parsed);
    } else if (parsed.optionsFile) {
        int status = stored.Read(*parsed.optionsFile, parsed.wide);
        if (status != 0) return status;
        code = OpenDestination(plugin, files, stored.block(), &handle, parsed);
    } else {
        OptionTexts texts;
        if (!CollectOptionTexts(parsed, texts, error)) return Fail(kExitHostFailure, error);
        VIMMailOptions options = PointerOptions(texts);
        code = OpenDestination(plugin, files, &options, &handle, parsed);
    }
    if (code != UXD_OK) return ExitStatusOfCode(code);
    if (parsed.saveOptionsFile) {
        int status = SaveDestinationOptions(plugin, handle, *parsed.saveOptionsFile, parsed.wide);
        if (status != 0) {
            plugin.UXDTermExportDestination(handle, 0);
            return status;
        }
    }
    code = ExportAndClose(plugin, handle, files, parsed);
    if (code != UXD_OK) return ExitStatusOfCode(code);
    PrintLine("sent " + std::to_string(files.Count()) + " report file(s)");
    PrintDelivery(parsed.mailLog);
    return 0;
}
