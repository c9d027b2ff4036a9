// exporthost: a report host on the command line. It loads the plug-in as a
// report application does (LoadLibraryA and GetProcAddress of every UXD
// export), initializes it, runs one command and terminates it again.
//
// Commands live in their own files (host/cmd_<name>.cpp) and are listed in the
// table below.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/secret_text.h"

namespace {

// Each command's --help: its usage, its summary and what its options do.
const HostCommand kCommands[] = {
    {"destinations", "[--locale N]", "print the destinations the plug-in offers, in locale N",
     "  --locale N   the language of the names, a Windows locale id (1033 English, 1031 German,\n"
     "               1041 Japanese, ...); without it the host's current locale. When the plug-in\n"
     "               has no texts of that language the system can show, exporthost says which\n"
     "               language it speaks instead and why.\n",
     RunDestinationsCommand},
    {"send",
     "--to NAMES [--cc NAMES] [--bcc NAMES] --subject TEXT [--message TEXT | --message-file F]\n"
     "          [--user NAME] [--password-file F] [--locale N] [--no-dialogs] FILE...\n"
     "     send --interactive [--locale N] FILE...\n"
     "     send --options STORED [--wide] [--locale N] [--no-dialogs] FILE...\n"
     "          any of them with --save-options STORED [--wide] and --mail-log LOG (the mail\n"
     "          system's log, which says where the mail went)",
     "mail the report FILEs through the plug-in, addressed from the command line or, with\n"
     "          --interactive, in the plug-in's Send Mail dialog",
     "  --to, --cc, --bcc NAMES   recipients, separated by \";\", as the address books know them\n"
     "  --subject TEXT            the subject\n"
     "  --message TEXT            the text of the mail\n"
     "  --message-file F          the text from a file: UTF-8 (with or without a byte order mark),\n"
     "                            UTF-16 with a byte order mark, else the ANSI code page\n"
     "  --user NAME               the login name; the password comes from --password-file F (its\n"
     "                            first line, in the ANSI code page), VIMDEST_PASSWORD, or a prompt\n"
     "  --locale N                the language of the plug-in's texts and dialogs\n"
     "  --no-dialogs              the plug-in shows no dialog or message box\n"
     "  --interactive             address the mail in the plug-in's Send Mail dialog\n"
     "  --options F               open the destination from a stored options block\n"
     "  --save-options F          store the open destination's options block in F\n"
     "  --wide                    the blocks that --options reads and --save-options writes are\n"
     "                            in the wide form (without it, the ANSI form); a block of the\n"
     "                            other form is refused\n"
     "  --mail-log LOG            the mail system's log, from which exporthost says where the\n"
     "                            mail went\n"
     "On a terminal, the report files and their sizes are shown as they are sent.\n",
     RunSendCommand},
    {"options", "[--wide] FILE",
     "print a stored options block field by field, the password masked; send stores one with\n"
     "          --save-options FILE and opens the destination from one with --options FILE\n"
     "          (--wide: the file holds the wide form)",
     "  --wide   FILE holds the wide form of the block (without it, the ANSI form); a block of\n"
     "           the other form is refused\n",
     RunOptionsCommand},
};

void PrintHelp() {
    std::printf(
        "usage: exporthost [--plugin FILE] COMMAND [ARGS...]\n"
        "       exporthost --help | --version\n\n"
        "Loads the export-destination plug-in (FILE, by default vimdest.dll beside exporthost)\n"
        "as a report host does and runs one command through its UXD functions.\n\n"
        "commands:\n");
    for (const HostCommand& command : kCommands)
        std::printf("  %s %s\n          %s\n", command.name, command.usage, command.summary);
    std::printf(
        "\nNames are separated by \";\". The password is never taken on the command line: it is\n"
        "read from --password-file, else from the environment variable VIMDEST_PASSWORD, else\n"
        "asked for without echo when --user is given and the input is a terminal.\n"
        "exporthost never reads the mail system's configuration: the mail system does (vim32:\n"
        "VIM32_CONFIG, or vim32.json beside vim32.dll). With --mail-log LOG, the mail system's\n"
        "log, send prints where its mail went: the outbox's file, or the SMTP server's queue id.\n"
        "A stored options block holds the password as the plug-in's flat form does: exporthost\n"
        "writes it readable by its owner only, and prints it masked. --wide says that the blocks\n"
        "read (options, send --options) and written (send --save-options) are in the wide form;\n"
        "a block of the other form is refused.\n"
        "Texts and file names go to the plug-in in the system's ANSI code page; one that the code\n"
        "page cannot hold is refused, never changed. --message-file is read as UTF-8 (with or\n"
        "without a byte order mark), UTF-16 with a byte order mark, else as ANSI text;\n"
        "--password-file holds ANSI text, handed over as it is. Output is UTF-8 (wide on a\n"
        "Windows console), with control characters escaped.\n"
        "\"exporthost COMMAND --help\" tells what a command's options do.\n\n"
        "exit status: the plug-in's code (0 success, 1 VIM failure, 2 out of memory,\n"
        "5 invalid argument, 6 cancelled or not settled, 7 strings not loaded, 255 for -1, a\n"
        "failure described by the error text); %d for a wrong command line; %d when a\n"
        "file cannot be read or written, the plug-in cannot be loaded, or a text or file name\n"
        "does not fit the ANSI code page.\n",
        kExitUsage, kExitHostFailure);
    std::fflush(stdout);
}

void PrintCommandHelp(const HostCommand& command) {
    std::printf("usage: exporthost [--plugin FILE] %s %s\n\n%s\n\n%s", command.name, command.usage,
                command.summary, command.options);
    std::fflush(stdout);
}

const HostCommand* FindCommand(const std::string& name) {
    for (const HostCommand& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

int Run(int argc, char** argv) {
    StartupPassword& environment = EnvironmentPassword();
    environment.set = TakeEnvironmentPassword(environment.password, environment.error);
    std::vector<std::string> args;
    std::string error;
    if (!CommandLineArguments(argc, argv, args, error)) return UsageError(error);
    std::string pluginPath = "vimdest.dll";
    size_t next = 0;
    if (next < args.size() && args[next] == "--plugin") {
        if (next + 1 >= args.size()) return UsageError("--plugin needs a file");
        pluginPath = args[next + 1];
        next += 2;
    }
    if (next >= args.size()) return UsageError("no command given");
    if (args[next] == "--help" || args[next] == "-h") {
        PrintHelp();
        return 0;
    }
    if (args[next] == "--version") {
        std::printf("exporthost %d.%d.%d\n", VIMDEST_VERSION_MAJOR, VIMDEST_VERSION_MINOR, VIMDEST_VERSION_PATCH);
        return 0;
    }
    const HostCommand* command = FindCommand(args[next]);
    if (!command) return UsageError("unknown command \"" + args[next] + "\"");
    std::vector<std::string> commandArgs(args.begin() + next + 1, args.end());
    for (const std::string& arg : commandArgs)
        if (arg == "--help" || arg == "-h") {
            PrintCommandHelp(*command);
            return 0;
        }

    PluginLibrary plugin;
    std::string ansiPluginPath;
    if (!PathToAnsi(PathFromText(pluginPath), ansiPluginPath))
        return Fail(kExitHostFailure, CannotHold("the plug-in \"" + pluginPath + "\"", pluginPath));
    if (!plugin.Load(ansiPluginPath, pluginPath, error)) return Fail(kExitHostFailure, error);
    int32_t code = plugin.UXDInitialize(0);
    if (code != UXD_OK) return Fail(ExitStatusOfCode(code), "the plug-in did not initialize (code " + std::to_string(code) + ")");
    int status = command->run(plugin, commandArgs);
    plugin.UXDTerminate();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int status = Run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
