/*
 * Builds one line of text for a call and appends it to a log file. A CallRecord collects the
 * arguments in one string and the results in another, and Line joins them around the status;
 * CallLog::Write then puts the line in the file that Open chose. A disabled record gathers nothing
 * and gives an empty line, which Write drops, so callers need no check of their own.
 */
#include "exports/call_log.h"

#include "system/system.h"

namespace vim32 {

CallRecord::CallRecord(const char* function, bool enabled) : enabled_(enabled) {
    if (enabled_) arguments_ = std::string(function) + "(";
}

// Must run once before each argument, and only after the enabled check, since it changes both the
// text and first_.
void CallRecord::Separator() {
    if (!first_) arguments_ += ", ";
    first_ = false;
}

CallRecord& CallRecord::Number(const char* name, uint64_t value) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + std::to_string(value);
    return *this;
}

CallRecord& CallRecord::Signed(const char* name, int64_t value) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + std::to_string(value);
    return *this;
}

CallRecord& CallRecord::Handle(const char* name, uint64_t value) {
    if (!enabled_) return *this;
    // The longest value needs 19 bytes: "0x", sixteen digits and the terminator.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(value));
    Separator();
    arguments_ += std::string(name) + "=" + hex;
    return *this;
}

std::string CallRecord::Quote(const char* text, size_t length) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that a byte such as 0xE9 indexes the digits at 14 and 9 and becomes \xe9; a
        // negative char would index before the table.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            out += "\\\"";
        } else if (c < 0x20 || c > 0x7E) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The text must end in NUL, as its length is measured here; a null pointer is logged as null
// without quotes, distinct from an empty "".
CallRecord& CallRecord::Text(const char* name, const char* text) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + (text ? Quote(text, std::char_traits<char>::length(text)) : "null");
    return *this;
}

// For counted text: exactly `length` bytes are read, and a NUL among them is written as \x00
// instead of ending the value.
CallRecord& CallRecord::Text(const char* name, const char* text, size_t length) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + (text ? Quote(text, length) : "null");
    return *this;
}

// The mask is the same for every non-null text, so neither the content nor its length reaches the
// log.
CallRecord& CallRecord::Secret(const char* name, const char* text) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + (text ? "\"***\"" : "null");
    return *this;
}

// Logs only whether a pointer was given, since an address would differ from run to run.
CallRecord& CallRecord::Pointer(const char* name, const void* pointer) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + (pointer ? "&" : "null");
    return *this;
}

std::string CallRecord::PositionText(const VIMPosition& position) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : position.bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

CallRecord& CallRecord::Position(const char* name, const VIMPosition& position) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=" + PositionText(position);
    return *this;
}

// The array must hold `count` entries unless it is null. Two entries with attributes 3 and 5 and
// sizes 64 and 128 give [3:64 5:128].
CallRecord& CallRecord::Descriptors(const char* name, uint16_t count, const VIMAttributeDescriptor* descriptors) {
    if (!enabled_) return *this;
    Separator();
    arguments_ += std::string(name) + "=";
    if (!descriptors) {
        arguments_ += "null";
        return *this;
    }
    arguments_ += "[";
    for (uint16_t i = 0; i < count; ++i) {
        if (i) arguments_ += " ";
        arguments_ += std::to_string(descriptors[i].attribute) + ":" + std::to_string(descriptors[i].bufferSize);
    }
    arguments_ += "]";
    return *this;
}

// Kept apart from the arguments because the closing parenthesis and the status, known only at the
// end, go between them.
CallRecord& CallRecord::Result(const std::string& text) {
    if (!enabled_) return *this;
    results_ += "; " + text;
    return *this;
}

// For example F(a=1, b=null) = 0; n=2, where "; n=2" came from Result.
std::string CallRecord::Line(VIMSTATUS status) const {
    if (!enabled_) return std::string();
    return arguments_ + ") = " + std::to_string(status) + results_;
}

// The log is a file of its own for each process: made new, owner-only, by the
// process's first VIMInitialize (whatever was at the path, a file or a link
// someone put there, is removed first, and never written through), and
// appended to by the later ones (after VIMTerminate, or when the library was
// unloaded and loaded again), which the process's environment remembers.
bool CallLog::Open(const std::string& utf8Path) {
    Close();
    const std::string variable = "VIM32_CALL_LOG_" + std::to_string(ProcessId());
    std::string opened;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    // The path must match too: a process that switches to another path starts that file anew.
    if (GetEnvironment(variable.c_str(), opened) && opened == utf8Path) {
        file_ = AppendToFile(path);
    } else if (RemoveFile(path)) {
        file_ = CreateNewFile(path);
        // Remembered only once the file exists, so that after a failed creation the next Open
        // again removes and creates instead of appending.
        if (file_) SetEnvironment(variable.c_str(), utf8Path);
    }
    return file_ != nullptr;
}

void CallLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void CallLog::Write(const std::string& line) {
    if (!file_ || line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);  // a test reads the log while the process lives, or after it crashed
}

}  // namespace vim32
