// Recipient texts come from the host's options and from what a user types:
// parse any text, check what the list holds, join it back and parse it again,
// and merge a fresh parse into the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recipients/name_resolution.h"
#include "recipients/name_text.h"

namespace {
std::vector<std::string> Names(const VIMRecipient* list) {
    std::vector<std::string> names;
    for (; list; list = list->Next()) names.emplace_back(list->name);
    return names;
}

void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    VIMRecipient* list = nullptr;
    Check(ParseRecipients(nullptr, text.c_str(), &list, VIM_CLASS_CC) == 0);
    const std::vector<std::string> names = Names(list);
    size_t joinedLength = 0;
    for (const std::string& name : names) {
        Check(!name.empty() && name.front() != ' ' && name.back() != ' ');
        Check(name.find(';') == std::string::npos);
        joinedLength += name.size() + (joinedLength ? 2 : 0);
    }

    // A list is joined whole or not at all: a text that does not hold every
    // name is never written.
    char joined[kRecipientTextSize] = "unchanged";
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
