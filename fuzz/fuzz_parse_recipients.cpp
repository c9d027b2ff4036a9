// Recipient texts come from the host's options and from what a user types:
// parse any text, check what the list holds, join it back and parse it again,
// and merge a fresh parse into the list. The first byte chooses the ANSI code
// page (every one the layer has), whose characters the checks go by.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/posix/test_hooks.h"
#include "base/ansi_text.h"
#include "recipients/name_resolution.h"
#include "recipients/name_text.h"

namespace {
std::vector<std::string> Names(const VIMRecipient* list) {
    std::vector<std::string> names;
    for (; list; list = list->Next()) names.emplace_back(list->name.get());
    return names;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

const UINT kAnsiCodePages[] = {932, 936, 949, 950, 1250, 1251, 1252, CP_UTF8};

// A name as the parse must give it: not empty, no blank character at either
// end, no semicolon character inside.
void CheckName(const std::string& name) {
    Check(!name.empty() && !IsCharacter(name.c_str(), ' '));
    const char* last = name.c_str();
    for (const char* p = name.c_str(); *p; p = NextCharacter(p)) {
        Check(!IsCharacter(p, ';'));
        last = p;
    }
    Check(!IsCharacter(last, ' '));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Check(Win32SetAnsiCodePage(kAnsiCodePages[data[0] % (sizeof kAnsiCodePages / sizeof kAnsiCodePages[0])]));
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    VIMRecipient* list = nullptr;
    Check(ParseRecipients(nullptr, text.c_str(), &list, VIM_CLASS_CC) == 0);
    const std::vector<std::string> names = Names(list);
    size_t joinedLength = 0;
    for (const std::string& name : names) {
        CheckName(name);
        joinedLength += name.size() + (joinedLength ? 2 : 0);
    }

    // A list is joined whole or not at all: a text that does not hold every
    // name is never written.
    char joined[kNamesBufferSize] = "unchanged";
    const bool fits = JoinRecipientNames(list, joined);
    Check(fits == (joinedLength <= kLongestJoinedText));
    Check((FirstNameBeyondJoinedText(list) == nullptr) == fits);
    Check(std::strlen(joined) <= kLongestJoinedText);
    if (!fits) Check(std::strcmp(joined, "unchanged") == 0);
    if (fits) {
        // Every name fits: the text gives the same names back.
        VIMRecipient* again = nullptr;
        Check(ParseRecipients(nullptr, joined, &again, VIM_CLASS_CC) == 0);
        Check(Names(again) == names);
        MergeRecipientLists(&list, &again);
        Check(again == nullptr && Names(list) == names);
    }
    delete list;

    char message[1024];
    FormatWithName(message, sizeof message, "No match could be found for <%s>.", text.c_str());
    Check(std::strlen(message) < sizeof message);
    return 0;
}
