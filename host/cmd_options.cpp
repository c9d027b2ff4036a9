// The host's stored options: `exporthost options [--wide] FILE` prints a
// stored block field by field (the password masked), and the send command's
// --options FILE / --save-options FILE open a destination from a stored block
// and store the block of an open one. With --wide the file holds the wide form,
// which the plug-in converts.
//
// A stored block is the host's storage: it is read back as it was written and
// handed to the plug-in, which checks it. The file holds the password as the
// block does, so exporthost makes it readable by its owner alone.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/send.h"
#include "contracts/options_block.h"

namespace {

// A record the plug-in allocated, freed by the plug-in when it goes.
class PluginRecord {
public:
    explicit PluginRecord(PluginLibrary& plugin) : plugin_(plugin) {}
    ~PluginRecord() {
        if (record) plugin_.UXDFreeDestinationOptions(0, record);
    }
    PluginRecord(const PluginRecord&) = delete;
    PluginRecord& operator=(const PluginRecord&) = delete;
    void* record = nullptr;

private:
    PluginLibrary& plugin_;
};

bool HaveOptionsFunctions(PluginLibrary& plugin, std::string& error) {
    const char* missing = !plugin.UXDEncodeDestinationOptions  ? "UXDEncodeDestinationOptions"
                          : !plugin.UXDFreeDestinationOptions  ? "UXDFreeDestinationOptions"
                          : !plugin.UXDDestinationOptionsA2W   ? "UXDDestinationOptionsA2W"
                          : !plugin.UXDDestinationOptionsW2A   ? "UXDDestinationOptionsW2A"
                                                               : nullptr;
    if (missing) error = std::string("the plug-in does not export ") + missing;
    return missing == nullptr;
}

// A stored block: the whole file, as large as the block says it is.
bool ReadBlockFile(const std::string& path, std::string& bytes, std::string& error) {
    if (!ReadWholeFile(PathFromText(path), bytes, error)) return false;
    const uint16_t encodedSize = bytes.size() >= kFlatStringsOffset ? FlatEncodedSize(bytes.data()) : 0;
    if (bytes.size() < kFlatStringsOffset || encodedSize != bytes.size()) {
        error = "\"" + path + "\" is not a stored options block (" + std::to_string(bytes.size()) +
                " bytes; the block says " + std::to_string(encodedSize) + ")";
        WipeString(bytes);
        return false;
    }
    return true;
}

std::string RefusedBlock(const std::string& path, int32_t code) {
    return code == UXD_INVALID_ARGUMENT
               ? "\"" + path + "\" is not a well-formed options block (code 5)"
               : "the plug-in could not convert \"" + path + "\" (code " + std::to_string(code) + ")";
}

// A text as UTF-8, quoted, with its quotes and backslashes escaped; PrintLine
// escapes its control characters, so that every field stays on its line.
std::string Quoted(const std::string& utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

std::string WideToUtf8(const std::basic_string<WCHAR>& wide) {
    if (wide.empty()) return std::string();
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(count > 0 ? count : 0, '\0');
    if (count > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), count, nullptr, nullptr);
    return utf8;
}

// The length in characters of the string of a stored block at `offset`, as
// the plug-in reads it (FlatStringLength). False for a string that is not.
bool BlockStringLength(const std::string& block, uint32_t offset, size_t unit, size_t& length) {
    return FlatStringLength(block.data(), block.size(), offset, unit, &length);
}

// The string of `length` characters at `offset` as UTF-8.
std::string BlockText(const std::string& block, uint32_t offset, size_t unit, size_t length) {
    if (unit == 1) return AnsiToUtf8(block.substr(offset, length));
    std::basic_string<WCHAR> wide(length, 0);
    std::memcpy(wide.data(), block.data() + offset, length * unit);
    return WideToUtf8(wide);
}

// Whether the block's strings are packed as the plug-in packs a block of the
// form with characters of `unit` bytes: every field's string inside the string
// area, and together, with their NULs, exactly as long as the area.
bool PackedAs(const std::string& block, size_t unit) {
    size_t total = 0;
    for (int field = 0; field < kOptionFieldCount; ++field) {
        const uint32_t offset = static_cast<uint32_t>(ReadField(block.data(), OptionField(field)));
        size_t length = 0;
        if (offset == 0) continue;
        if (!BlockStringLength(block, offset, unit, length)) return false;
        total += (length + 1) * unit;
    }
    return total == FlatStringCount(block.data());
}

// A block read in the other form would show each text cut after its first
// character (wide read as ANSI) or as damaged: it is refused, the flag named.
bool BlockOfTheGivenForm(const std::string& path, const std::string& block, bool wide, std::string& error) {
    if (PackedAs(block, wide ? 2 : 1) || !PackedAs(block, wide ? 1 : 2)) return true;
    error = "\"" + path + "\" holds the " + (wide ? "ANSI form of an options block: drop --wide"
                                                : "wide form of an options block: add --wide");
    return false;
}

// Prints a stored block field by field; 0, or 5 when a field cannot be read.
int PrintBlock(const std::string& path, const std::string& block, bool wide) {
    // In the order of OptionField.
    static const char* const kLabels[kOptionFieldCount] = {"To",      "Cc",         "Bcc",     "Subject",
                                                           "Message", "Login name", "Password"};
    PrintLine("options block \"" + path + "\": " + std::to_string(block.size()) + " bytes, " +
              (wide ? "wide" : "ANSI") + " form");
    int status = 0;
    for (int field = 0; field < kOptionFieldCount; ++field) {
        // The low 32 bits, as the plug-in reads them.
        const uint32_t offset = static_cast<uint32_t>(ReadField(block.data(), OptionField(field)));
        const size_t unit = wide ? 2 : 1;
        size_t length = 0;
        std::string shown;
        if (offset == 0) {
            shown = "(absent)";
        } else if (!BlockStringLength(block, offset, unit, length)) {
            shown = "(damaged: no string at offset " + std::to_string(offset) + ")";
            status = UXD_INVALID_ARGUMENT;
        } else if (field == kPasswordField) {
            shown = length == 0 ? "\"\"" : "******** (masked)";
        } else {
            shown = Quoted(BlockText(block, offset, unit, length));
        }
        char label[16];
        std::snprintf(label, sizeof label, "%-11s", kLabels[field]);
        PrintLine(std::string("  ") + label + " " + shown);
    }
    return status;
}

}  // namespace

StoredOptions::StoredOptions(PluginLibrary& plugin) : plugin_(plugin) {}

StoredOptions::~StoredOptions() {
    WipeString(bytes_);
    if (converted_) plugin_.UXDFreeDestinationOptions(0, converted_);
}

int StoredOptions::Read(const std::string& path, bool wide) {
    std::string error;
    if (!HaveOptionsFunctions(plugin_, error)) return Fail(kExitHostFailure, error);
    if (!ReadBlockFile(path, bytes_, error)) return Fail(kExitHostFailure, error);
    if (!BlockOfTheGivenForm(path, bytes_, wide, error)) return UsageError(error);
    if (!wide) return 0;
    int32_t code = plugin_.UXDDestinationOptionsW2A(reinterpret_cast<const VIMMailOptionsW*>(bytes_.data()),
                                                    &converted_, nullptr);
    if (code != UXD_OK) return Fail(ExitStatusOfCode(code), RefusedBlock(path, code));
    return 0;
}

const VIMMailOptions* StoredOptions::block() const {
    return converted_ ? converted_ : reinterpret_cast<const VIMMailOptions*>(bytes_.data());
}

int SaveDestinationOptions(PluginLibrary& plugin, UXDHandle handle, const std::string& path, bool wide) {
    std::string error;
    if (!HaveOptionsFunctions(plugin, error)) return Fail(kExitHostFailure, error);
    PluginRecord block(plugin), wideBlock(plugin);
    uint16_t size = 0;
    int32_t code = plugin.UXDEncodeDestinationOptions(handle, reinterpret_cast<VIMMailOptions**>(&block.record), &size);
    if (code == UXD_OK && wide)
        code = plugin.UXDDestinationOptionsA2W(static_cast<const VIMMailOptions*>(block.record),
                                               reinterpret_cast<VIMMailOptionsW**>(&wideBlock.record), &size);
    // The plug-in's words say why (names that do not fit their text, say).
    if (code != UXD_OK)
        return FailPlugin(code, "the options were not stored", plugin.UXDGetErrorText(handle));
    if (!WriteOwnerOnlyFile(path, wide ? wideBlock.record : block.record, size, error))
        return Fail(kExitHostFailure, error);
    PrintLine("options stored in " + path + " (" + std::to_string(size) + " bytes, " + (wide ? "wide" : "ANSI") +
              " form)");
    return 0;
}

int RunOptionsCommand(PluginLibrary&, const std::vector<std::string>& args) {
    bool wide = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--wide")
            wide = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return UsageError("options: unknown option \"" + arg + "\"");
        else
            files.push_back(arg);
    }
    if (files.size() != 1) return UsageError("options: give one stored options FILE");
    const std::string& path = files[0];

    std::string error, bytes;
    if (!ReadBlockFile(path, bytes, error)) return Fail(kExitHostFailure, error);
    if (!BlockOfTheGivenForm(path, bytes, wide, error)) {
        WipeString(bytes);
        return UsageError(error);
    }
    int status = PrintBlock(path, bytes, wide);
    WipeString(bytes);
    if (status != 0) return Fail(status, "\"" + path + "\" has fields whose strings are not inside the block");
    return 0;
}
