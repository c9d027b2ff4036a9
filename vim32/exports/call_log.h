// The call log: one line per VIM call, the function, its arguments by name,
// the status it returned and what it wrote back, for tests to read. Passwords
// are written as *** whatever they are.
//   VIMOpenSession(postOfficePath="\\MAIL\PO1", loginName="jsmith", password="***", version=100, characterSet=16, session=&) = 0; session=0x100000000000001
// Texts are quoted, with '"' as \" and bytes outside printable ASCII as \xHH;
// a null pointer is null; an output address is &.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "contracts/vim_api.h"

namespace vim32 {

// Formats one call's line. A record made with `enabled` false formats nothing,
// so that calls cost no formatting when there is no call log.
class CallRecord {
public:
    explicit CallRecord(const char* function, bool enabled = true);
    CallRecord& Number(const char* name, uint64_t value);
    CallRecord& Signed(const char* name, int64_t value);
    CallRecord& Handle(const char* name, uint64_t value);
    CallRecord& Text(const char* name, const char* text);
    CallRecord& Text(const char* name, const char* text, size_t length);
    CallRecord& Secret(const char* name, const char* text);
    CallRecord& Pointer(const char* name, const void* pointer);
    CallRecord& Position(const char* name, const VIMPosition& position);
    CallRecord& Descriptors(const char* name, uint16_t count, const VIMAttributeDescriptor* descriptors);
    // What the call wrote back, shown after its status.
    CallRecord& Result(const std::string& text);
    std::string Line(VIMSTATUS status) const;

    static std::string Quote(const char* text, size_t length);
    static std::string PositionText(const VIMPosition& position);

private:
    void Separator();
    bool enabled_;
    std::string arguments_;
    std::string results_;
    bool first_ = true;
};

class CallLog {
public:
    ~CallLog() { Close(); }
    bool Open(const std::string& utf8Path);
    void Close();
    void Write(const std::string& line);
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace vim32
