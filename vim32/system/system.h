// What vim32 needs of the operating system: the process environment, the
// process id, and files named by UTF-8 paths (the configuration's) or by ANSI
// paths (the ones the VIM calls pass).
#pragma once
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace vim32 {

// The process's own environment block, which outlives this library when it is
// unloaded (on Windows the C runtime keeps a copy of its own). Values are
// UTF-8 (on Windows through the wide environment).
bool GetEnvironment(const char* name, std::string& value);
void SetEnvironment(const char* name, const std::string& value);
unsigned long ProcessId();
// The account the process runs as, for the administrator's log: "HOST\ann"
// (on Windows the SAM form, else the user name), natively the user name of
// the effective uid ("uid 1000" when it has none). UTF-8.
std::string AccountName();
// The present time, broken down in UTC (for the mail's Date and the log's lines).
std::tm UtcNow();
std::tm Utc(std::time_t when);
// The folder that holds this library (vim32.dll, libvim32.so).
bool LibraryFolder(std::filesystem::path& folder);
// Keeps this library loaded until the process ends, whoever unloads it: for
// what must outlive an unload (the plug-in loads and unloads vim32 for each
// export), such as a token that the next export in the process may use.
void KeepLibraryLoaded();

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::filesystem::path PathFromAnsi(const char* ansi);
// fopen with a binary mode ("rb", "wb", "ab").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
// Files that the mail system creates for the mails and the call log, which
// other people's mail sits beside: readable and writable by the owner only
// (POSIX mode 0600; on Windows the ACL the folder passes on to new files).
// CreateNewFile fails when the file exists (no planted file or link is
// followed); AppendToFile opens for appending, creating the file when missing,
// and takes a file that is there only when it is a regular file of this
// account with no other name (on POSIX: opened without following a symbolic
// link, then made 0600 should it be more open).
std::FILE* CreateNewFile(const std::filesystem::path& path);
std::FILE* AppendToFile(const std::filesystem::path& path);
// Removes the file or link at the path (a link itself, never what it points
// to; never a folder); true when nothing is there any more.
bool RemoveFile(const std::filesystem::path& path);
// Writes the file's buffered data and asks the system to put it on the disk.
bool SyncFile(std::FILE* file);
// Puts the folder's entries (a file created or renamed in it) on the disk. On
// Windows there is nothing to do: NTFS journals its directories, and a folder
// cannot be flushed without a handle that only administrators may open.
bool SyncFolder(const std::filesystem::path& folder);
bool ReadWholeFile(const std::string& utf8Path, std::string& out);
// A path in UTF-8, for a message (on Windows the path's own string() may throw
// for a character it cannot convert).
std::string PathText(const std::filesystem::path& path);
// Why a file or folder at `path` could not be made or opened, in words an
// administrator acts on: "the path "Q:\nowhere" does not exist: there is no
// drive Q:", else the path and the system's words for `error`.
std::string FileErrorText(const std::filesystem::path& path, std::error_code error);
// Reads at most `limit` bytes of a file that holds a secret into `out` (which
// the caller wipes). The file must be a regular file named by its own path: a
// symbolic link, a FIFO or a device (which could hang the reader or never
// end) is refused. Null, or what is wrong; `shared` tells whether other
// accounts may read the file (POSIX mode bits; on Windows never set: its ACL
// is not looked at).
const char* ReadSecretFile(const std::string& utf8Path, size_t limit, std::string& out, bool& shared);

// One event in Windows' event log under the source "vim32" (which the MSI
// registers, with vim32.dll as its message file): an error for a failure,
// else information. Natively nothing: there is no event log.
void ReportToEventLog(bool failure, const std::string& utf8Text);

// Secret files protected with Windows' DPAPI: one line "vim32-dpapi:" and the
// base64 of the blob that CryptProtectData made of the file's text, bound to
// the account that protected it (or, `machine`, to the machine), so that a
// copied configuration folder opens nowhere else.
constexpr const char* kProtectedPrefix = "vim32-dpapi:";
// The text a protected file stood for, into `plain` (which the caller
// wipes); null, or what is wrong. Natively there is no DPAPI: a protected
// file is refused.
const char* UnprotectSecret(const std::string& protectedLine, std::string& plain);
// Protects the secret file at `utf8Path` (read through the bounded reader, at
// most 4096 bytes): the sealed file takes its place whole, with its DACL, or
// the plain file stays as it was; false, and why, when it cannot be
// (natively: always).
bool ProtectSecretFile(const std::string& utf8Path, bool machine, std::string& error);

}  // namespace vim32
