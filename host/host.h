// What the commands of exporthost share: the command table's entry, the exit
// statuses, argument helpers and output.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/plugin_library.h"

// Exit statuses. A plug-in code of 0 to 7 is the status itself; code -1 (a
// failure described by the error text) is 255. exporthost's own failures use
// statuses the plug-in never gives.
constexpr int kExitUsage = 64;         // the command line is wrong
constexpr int kExitHostFailure = 65;   // a file cannot be read, the plug-in not loaded
int ExitStatusOfCode(int32_t code);

// One command: `exporthost NAME ARGS...`. `run` gets the loaded, initialized
// plug-in and the arguments after the command's name.
struct HostCommand {
    const char* name;
    const char* usage;    // the arguments, for --help
    const char* summary;  // one line, for --help
    int (*run)(PluginLibrary& plugin, const std::vector<std::string>& args);
};

int RunDestinationsCommand(PluginLibrary& plugin, const std::vector<std::string>& args);
int RunSendCommand(PluginLibrary& plugin, const std::vector<std::string>& args);
int RunOptionsCommand(PluginLibrary& plugin, const std::vector<std::string>& args);

// A usage error: prints "exporthost: <message>" and a pointer to --help on
// stderr; returns kExitUsage.
int UsageError(const std::string& message);
// Prints "exporthost: <message>" on stderr; returns `status`.
int Fail(int status, const std::string& message);
// A decimal 32-bit locale id; false for anything else.
bool ParseLocale(const std::string& text, uint32_t& locale);
// Appends the whole file to `contents`, through buffers that are wiped (the
// file may hold a password; the caller wipes `contents` when it does). On
// failure `contents` is wiped and empty.
bool ReadWholeFile(const std::filesystem::path& path, std::string& contents, std::string& error);
// A path as UTF-8, the encoding of exporthost's output.
std::string Utf8Path(const std::filesystem::path& path);
// Files, per platform (system_win.cpp, system_posix.cpp).
// Replaces the file at `path` with a new one that holds `size` bytes of `data`
// and that only its owner may read and write (POSIX: mode 0600; Windows: a
// DACL of the user alone). The new file is made beside the target without
// following or opening anything there, flushed, and renamed over the target,
// so that a file planted at `path` (readable by others, or a symbolic link)
// never receives the bytes. False with `error` saying why.
// The path that a text of the command line or the environment names.
std::filesystem::path PathFromText(const std::string& argument);
// The file at `path` opened for reading ("rb").
std::FILE* OpenForReading(const std::filesystem::path& path);
bool WriteOwnerOnlyFile(const std::string& path, const void* data, size_t size, std::string& error);

// Plug-in texts are ANSI (code page 1252); the console gets UTF-8.
std::string AnsiToUtf8(const std::string& ansi);
// `utf8` with every control character escaped, so that a text from outside (an
// address-book name, a stored block, a file name) can neither split the line it
// is printed on nor send the terminal commands: CR, LF and tab as \r \n \t,
// other C0 controls, DEL and bytes that are not well-formed UTF-8 as \xNN, the
// C1 controls U+0080 to U+009F as \uNNNN.
std::string Printable(const std::string& utf8);
// Prints one line on stdout, made Printable. UsageError and Fail print their
// messages Printable too.
void PrintLine(const std::string& utf8);
