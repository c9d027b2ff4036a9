// The administrator's log: the file that the configuration's "log" names, one
// line for every delivery (the outbox's mail file, or the server and its reply
// to the final dot, which names the server's queue id) and for every failure
// (the call, its status, its own words), so that whoever runs the mail system
// learns what happened without a debugger. Lines are appended by every
// process that uses the configuration, each with its time, process id and
// account; those of the check program are marked "vim32check", so that its
// trials are not taken for the production's failures:
//   2026-12-26T01:50:00Z vim32[4242] user="HOST\\svc" delivered server="smtp.example.com:587" reply="250 2.0.0 Ok: queued as 4F1A" recipients=2
//   2026-12-26T01:50:00Z vim32[4242] user="HOST\\svc" delivered mail="/srv/outbox/new/1766713800.4242_1.host.eml" recipients=1
//   2026-12-26T01:50:03Z vim32check[4243] user="HOST\\ann" failed VIMSendMessage status=204 kind="..." reason="..."
// Every text goes through Quoted: a line never holds a line break, a control
// character or a byte that is not UTF-8, whatever a server or a path held.
// Nothing secret reaches it: the reasons are the status texts, which never
// hold a password (smtp.h, exports_session.cpp).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "config/config.h"

namespace vim32 {

class AdminLog {
public:
    AdminLog() = default;
    AdminLog(const AdminLog&) = delete;
    AdminLog& operator=(const AdminLog&) = delete;
    ~AdminLog() { Close(); }

    // Appends to the file (created owner-only when missing, its folder too);
    // false when it cannot be opened, and `why`, when given, names the path
    // and the system's reason.
    bool Open(const std::string& utf8Path, std::string* why = nullptr);
    void Close();
    bool isOpen() const { return file_ != nullptr; }

    // Which lines also go to Windows' event log as events (failures by
    // default; natively there is none), whether or not a file is open.
    void ReportEvents(EventLogMode mode) { events_ = mode; }

    void Delivered(const std::string& fields);
    void Failed(const std::string& function, unsigned status, const std::string& kind, const std::string& reason);

private:
    void Write(const std::string& event);
    void Event(bool failure, const std::string& event);
    std::FILE* file_ = nullptr;
    EventLogMode events_ = EventLogMode::Failures;
};

// Marks every line this process writes from now on as the check program's
// ("vim32check[pid]"); VIM32Check calls it.
void MarkLogAsTheCheck();

// "text" with '"' and '\' escaped, control characters (C0, DEL, C1), the line
// and paragraph separators and bytes that are not UTF-8 as \xHH or \uXXXX.
std::string Quoted(std::string_view text);

// Writes one failure to the log at `utf8Path` (none when empty), and to the
// event log, when the mail system has no state to keep a log in (its
// configuration was refused).
void LogFailureOnce(const std::string& utf8Path, const std::string& function, unsigned status,
                    const std::string& kind, const std::string& reason);

}  // namespace vim32
