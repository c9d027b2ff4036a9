#include "tests/common/fake_vim.h"

#include <cstring>

#include "platform/win32/win32.h"
#include "base/vim_entry_points.h"

namespace fake_vim {
namespace {

State state;
std::vector<std::string> bookNames;  // handle - 1 -> book name

// True when the call is the one configured to fail; `status` then holds what
// it returns.
bool Fails(const char* function, VIMSTATUS* status) {
    const int call = ++state.callCounts[function];
    auto failure = state.failures.find(function);
    if (failure == state.failures.end() || failure->second.first != call) return false;
    *status = failure->second.second;
    return true;
}

uint32_t NumberOf(const VIMPosition& position) {
    uint32_t number;
    std::memcpy(&number, position.bytes, sizeof number);
    return number;
}

VIMPosition PositionOf(uint32_t number) {
    VIMPosition position{};
    std::memcpy(position.bytes, &number, sizeof number);
    return position;
}

std::vector<Entry>* BookOf(VIMAddressBook book) {
    if (book == 0 || book > bookNames.size()) return nullptr;
    return &state.books[bookNames[book - 1]];
}

bool Matches(const std::string& entry, const char* text, uint16_t mode) {
    if (mode == VIM_MATCH_WHOLE_NAME) return lstrcmpiA(entry.c_str(), text) == 0;
    const size_t length = std::strlen(text);
    if (entry.size() < length) return false;
    return lstrcmpiA(entry.substr(0, length).c_str(), text) == 0;
}

VIMSTATUS OpenAddressBook(VIMSession, const char* name, VIMAddressBook* book) {
    state.calls.push_back(std::string("VIMOpenAddressBook ") + name);
    VIMSTATUS status;
    if (Fails("VIMOpenAddressBook", &status)) return status;
    if (!state.books.count(name)) return VIM_STATUS_FAILURE;
    bookNames.push_back(name);
    *book = bookNames.size();
    ++state.openBooks;
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS CloseAddressBook(VIMAddressBook book) {
    state.calls.push_back("VIMCloseAddressBook " + bookNames.at(book - 1));
    --state.openBooks;
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS MatchAddressBook(VIMAddressBook book, VIMPosition zero, uint32_t, uint16_t attribute, const char* text,
                           uint16_t mode, VIMPosition* match, VIMPosition* entry) {
    state.calls.push_back("VIMMatchAddressBook " + std::string(text) + " " + std::to_string(mode));
    VIMSTATUS status;
    if (Fails("VIMMatchAddressBook", &status)) return status;
    if (NumberOf(zero) != 0 || attribute != VIM_ATTR_ENTRY_NAME || !match || entry) return VIM_STATUS_INVALID_ARGUMENT;
    std::vector<Entry>* entries = BookOf(book);
    if (!entries) return VIM_STATUS_INVALID_ARGUMENT;
    if (state.positionStaysPut) return VIM_STATUS_SUCCESS;
    for (uint32_t i = NumberOf(*match); i < entries->size(); ++i) {
        if (Matches((*entries)[i].name, text, mode)) {
            *match = PositionOf(i + 1);
            return VIM_STATUS_SUCCESS;
        }
    }
    return VIM_STATUS_NO_MATCH;
}

VIMSTATUS GetABEntryAttributes(VIMAddressBook book, VIMPosition position, uint32_t, uint16_t count,
                               VIMAttributeDescriptor* descriptors) {
    state.calls.push_back("VIMGetABEntryAttributes " + std::to_string(NumberOf(position)));
    VIMSTATUS status;
    if (Fails("VIMGetABEntryAttributes", &status)) return status;
    std::vector<Entry>* entries = BookOf(book);
    const uint32_t number = NumberOf(position);
    if (!entries || number == 0 || number > entries->size()) return VIM_STATUS_INVALID_ARGUMENT;
    for (uint16_t i = 0; i < count; ++i) {
        VIMAttributeDescriptor& d = descriptors[i];
        if (d.attribute == VIM_ATTR_ENTRY_ID) {
            // Book handle and entry number identify the entry.
            const uint32_t id[2] = {static_cast<uint32_t>(book), number};
            std::memcpy(d.buffer, id, d.bufferSize < sizeof id ? d.bufferSize : sizeof id);
        } else if (d.attribute == VIM_ATTR_ENTRY_NAME) {
            char* out = static_cast<char*>(d.buffer);
            const std::string& name = (*entries)[number - 1].name;
            if (state.unterminatedNames) {
                std::memset(out, 'N', d.bufferSize);
            } else {
                std::strncpy(out, name.c_str(), d.bufferSize - 1);
                out[d.bufferSize - 1] = '\0';
            }
        } else {
            return VIM_STATUS_INVALID_ARGUMENT;
        }
    }
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS CreateMessage(VIMSession, const char* type, VIMMessage* message) {
    state.calls.push_back(std::string("VIMCreateMessage ") + type);
    VIMSTATUS status;
    if (Fails("VIMCreateMessage", &status)) return status;
    state.messages.emplace_back();
    *message = state.messages.size();
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS SetMessageHeader(VIMMessage message, uint16_t header, uint16_t length, const void* value) {
    state.calls.push_back("VIMSetMessageHeader " + std::to_string(header));
    VIMSTATUS status;
    if (Fails("VIMSetMessageHeader", &status)) return status;
    state.messages.at(message - 1).subject.assign(static_cast<const char*>(value), length);
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS SetMessageRecipient(VIMMessage message, uint64_t recipientClass, const VIMAddressEntry* recipient) {
    state.calls.push_back("VIMSetMessageRecipient " + std::to_string(recipientClass) + " " + recipient->entryName);
    VIMSTATUS status;
    if (Fails("VIMSetMessageRecipient", &status)) return status;
    state.messages.at(message - 1).recipients.emplace_back(recipientClass, recipient->entryName);
    return state.recipientStatus;
}

VIMSTATUS SetMessageItem(VIMMessage message, uint16_t itemClass, const char* type, uint16_t flags, const char* name,
                         const VIMItemDescriptor* item) {
    std::string described;
    if (itemClass == VIM_ITEM_TEXT && type && std::strcmp(type, "VIM_TEXT") == 0 && flags == 0 &&
        std::strcmp(name, "Message") == 0 && !item->filePath && item->reserved == 0)
        described = "text:" + std::string(static_cast<const char*>(item->data), item->byteCount);
    else if (itemClass == VIM_ITEM_FILE && !type && flags == VIM_ITEM_FILE_FLAGS && item->byteCount == 0 &&
             !item->data && item->filePath)
        described = std::string("file:") + name + "=" + item->filePath;
    else
        described = "malformed item";
    state.calls.push_back("VIMSetMessageItem " + described);
    VIMSTATUS status;
    if (Fails("VIMSetMessageItem", &status)) return status;
    state.messages.at(message - 1).items.push_back(described);
    return VIM_STATUS_SUCCESS;
}

VIMSTATUS SendMessage(VIMMessage message, const void* reserved, uint16_t flags) {
    state.calls.push_back("VIMSendMessage");
    if (state.onSendMessage) state.onSendMessage();
    VIMSTATUS status;
    if (Fails("VIMSendMessage", &status)) return status;
    if (reserved || flags) return VIM_STATUS_INVALID_ARGUMENT;
    state.messages.at(message - 1).sent = true;
    return VIM_STATUS_SUCCESS;
}

}  // namespace

State& Install() {
    state = State{};
    bookNames.clear();
    Vim = VimEntryPoints{};
    Vim.VIMOpenAddressBook = OpenAddressBook;
    Vim.VIMCloseAddressBook = CloseAddressBook;
    Vim.VIMMatchAddressBook = MatchAddressBook;
    Vim.VIMGetABEntryAttributes = GetABEntryAttributes;
    Vim.VIMCreateMessage = CreateMessage;
    Vim.VIMSetMessageHeader = SetMessageHeader;
    Vim.VIMSetMessageRecipient = SetMessageRecipient;
    Vim.VIMSetMessageItem = SetMessageItem;
    Vim.VIMSendMessage = SendMessage;
    return state;
}

State& Current() { return state; }

int CallsOf(const std::string& function) {
    auto found = state.callCounts.find(function);
    return found == state.callCounts.end() ? 0 : found->second;
}

}  // namespace fake_vim
