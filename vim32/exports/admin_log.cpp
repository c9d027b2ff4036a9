#include "exports/admin_log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "system/system.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

std::string TimeStamp() {
    const std::tm utc = UtcNow();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// Set once by the check program's first VIM32Check, read by every line after.
std::atomic<bool> checkProcess{false};

}  // namespace

void MarkLogAsTheCheck() { checkProcess = true; }

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t next = i;
        char32_t cp;
        if (!DecodeUtf8(text, next, cp)) {
            AppendEscape(out, "\\x%02X", c);
            ++i;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || cp == 0x7F) {
            AppendEscape(out, "\\x%02X", static_cast<unsigned>(cp));
        } else if (IsControlCharacter(cp)) {  // C1, the separators, the bidirectional controls
            AppendEscape(out, "\\u%04X", static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, next - i));
        }
        i = next;
    }
    return out + "\"";
}

// The log's folder is made when missing (a fresh installation names one under
// ProgramData that nothing else makes). `why` gets the path and the system's
// words, for the administrator who must mend it.
bool AdminLog::Open(const std::string& utf8Path, std::string* why) {
    Close();
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    std::error_code folderError;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), folderError);
    errno = 0;
    file_ = AppendToFile(path);
    if (!file_ && why) {
        const int openError = errno;
        if (folderError)
            *why = "the log's folder cannot be made: " + FileErrorText(path.parent_path(), folderError);
        else if (openError)
            *why = "the log cannot be opened for appending: " +
                   FileErrorText(path, std::error_code(openError, std::generic_category()));
        else
            *why = "the log \"" + utf8Path + "\" is not a regular file of this account";
    }
    return file_ != nullptr;
}

void AdminLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void AdminLog::Delivered(const std::string& fields) {
    Write("delivered " + fields);
    if (events_ == EventLogMode::All) Event(false, "delivered " + fields);
}

void AdminLog::Failed(const std::string& function, unsigned status, const std::string& kind,
                      const std::string& reason) {
    const std::string event = "failed " + function + " status=" + std::to_string(status) + " kind=" + Quoted(kind) +
                              " reason=" + Quoted(reason);
    Write(event);
    if (events_ != EventLogMode::None) Event(true, event);
}

// The event log keeps its own time, process and account; the check's events
// are marked as its.
void AdminLog::Event(bool failure, const std::string& event) {
    ReportToEventLog(failure, (checkProcess ? "vim32check: " : "vim32: ") + event);
}

// One write of the whole line, flushed at once: other processes append to
// the same file, and a reader may look while this one runs or after it died.
void AdminLog::Write(const std::string& event) {
    if (!file_) return;
    const std::string line = TimeStamp() + " " + (checkProcess ? "vim32check[" : "vim32[") +
                             std::to_string(ProcessId()) + "] user=" + Quoted(AccountName()) + " " + event + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

void LogFailureOnce(const std::string& utf8Path, const std::string& function, unsigned status,
                    const std::string& kind, const std::string& reason) {
    AdminLog log;
    if (!utf8Path.empty()) log.Open(utf8Path);
    log.Failed(function, status, kind, reason);
}

}  // namespace vim32
