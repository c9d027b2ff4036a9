// What the commands of exporthost share: the command table's entry, the exit
// statuses, argument helpers and output.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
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
    const char* options;  // what each option does, for COMMAND --help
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
// Prints "exporthost: note: <message>" on stderr.
void Note(const std::string& message);
// Prints "exporthost: <what> (code N)", followed by the plug-in's error text,
// one line of output for each of its lines, and `advice` (what to do) when
// there is any; returns the exit status of the code.
int FailPlugin(int32_t code, const std::string& what, const char* errorText, const std::string& advice = {});
// A decimal locale id of 16 bits, as the resource-locale library takes it;
// false for anything else.
bool ParseLocale(const std::string& text, uint32_t& locale);
// Appends the whole file to `contents`, through buffers that are wiped (the
// file may hold a password; the caller wipes `contents` when it does). On
// failure `contents` is wiped and empty.
bool ReadWholeFile(const std::filesystem::path& path, std::string& contents, std::string& error);
// A text file's contents in the ANSI code page: UTF-8 (with or without a byte
// order mark) and UTF-16 with one are converted, anything else is taken for
// ANSI text as it is. False, with `error` naming the first character, when the
// code page cannot hold the text; `what` names the file in that error.
bool TextFileToAnsi(const std::string& bytes, const std::string& what, std::string& ansi, std::string& error);
// A path as UTF-8, the encoding of exporthost's output.
std::string Utf8Path(const std::filesystem::path& path);
// The system, per platform (system_win.cpp, system_posix.cpp).
// The arguments after the program's name, as UTF-8; false with `error` for a
// command line that is not well-formed Unicode.
bool CommandLineArguments(int argc, char** argv, std::vector<std::string>& args, std::string& error);
unsigned long ProcessId();
// The value of the environment variable `name` as UTF-8; false when unset.
bool EnvironmentText(const char* name, std::string& utf8);
// The path as the plug-in takes it: on Windows in the ANSI code page (false
// when the code page cannot name it); natively the file system's bytes, which
// the POSIX layer's file functions open as they are.
bool PathToAnsi(const std::filesystem::path& path, std::string& ansi);
// The path that a text of the command line or the environment names.
std::filesystem::path PathFromText(const std::string& argument);
// The file of a loaded module (the plug-in).
std::filesystem::path ModulePath(HMODULE module);
// The file at `path` opened for reading ("rb").
std::FILE* OpenForReading(const std::filesystem::path& path);
// Replaces the file at `path` with a new one that holds `size` bytes of `data`
// and that only its owner may read and write (POSIX: mode 0600; Windows: a
// DACL of the user alone). The new file is made beside the target without
// following or opening anything there, flushed, and renamed over the target,
// so that a file planted at `path` (readable by others, or a symbolic link)
// never receives the bytes. False with `error` saying why.
bool WriteOwnerOnlyFile(const std::string& path, const void* data, size_t size, std::string& error);

// Texts. Inside exporthost every text is UTF-8: the command line (on Windows
// the wide one), the environment, paths, and what it prints. The plug-in takes
// and gives ANSI texts, in the ANSI code page of the system (of the POSIX
// layer natively); paths go to it as PathToAnsi makes them.
//
// `utf8` in the ANSI code page; false when it is not well-formed UTF-8 or when
// the code page lacks one of its characters: nothing is ever replaced by a
// best-fit or default character. What it passes through is wiped (it may be a
// password).
bool Utf8ToAnsi(std::string_view utf8, std::string& ansi);
bool WideToAnsi(const WCHAR* wide, size_t count, std::string& ansi);
// The error for a text the code page cannot hold: "WHAT has a character that
// the ANSI code page N cannot hold: "中" (U+4E2D)", naming the first such
// character of `utf8` (or its first byte that is not UTF-8).
std::string CannotHold(const std::string& what, const std::string& utf8);
// "ANSI code page N", N the one in force.
std::string AnsiCodePageName();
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
