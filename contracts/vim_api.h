// The VIM (Vendor Independent Messaging) interface as vimdest uses it: value
// types, records shared with the library, and the seventeen functions. The one
// list VIM_FUNCTIONS gives each function's name, result and parameters; the
// plug-in's function table, its binding and the vim32 mail system are all made
// from it, so a signature that differs anywhere fails to compile.
#pragma once
#include <cstdint>

typedef uint16_t VIMSTATUS;
typedef uint64_t VIMSession;
typedef uint64_t VIMMessage;
typedef uint64_t VIMAddressBook;

// An opaque 16-byte value: an entry position in an address book, or the zero
// argument that the match and enumeration calls take by value.
struct VIMPosition {
    uint8_t bytes[16];
};
static_assert(sizeof(VIMPosition) == 16, "VIMPosition is 16 bytes");

// One attribute to read: number, size of the buffer in bytes, the buffer.
struct VIMAttributeDescriptor {
    uint64_t attribute;
    uint64_t bufferSize;
    void* buffer;
};
static_assert(sizeof(VIMAttributeDescriptor) == 24, "three 8-byte fields");

// The contents of a message item: bytes in memory, or a file whose contents
// form the item.
struct VIMItemDescriptor {
    uint64_t byteCount;
    const void* data;
    uint64_t reserved;
    const char* filePath;
};
static_assert(sizeof(VIMItemDescriptor) == 32, "four 8-byte fields");

// The 2328-byte address-book entry record, filled by VIMGetABEntryAttributes and
// VIMEnumerateAddressBookEntries and handed back to VIMSetMessageRecipient.
#pragma pack(push, 8)
struct VIMAddressEntry {
    uint8_t attribute98[8];
    uint64_t bookTag;
    char bookName[256];
    char entryName[1024];
    uint64_t displayTag;
    char displayName[1024];
};
#pragma pack(pop)
static_assert(sizeof(VIMAddressEntry) == 2328, "VIMAddressEntry is 2328 bytes");
static_assert(__builtin_offsetof(VIMAddressEntry, attribute98) == 0, "offset");
static_assert(__builtin_offsetof(VIMAddressEntry, bookTag) == 8, "offset");
static_assert(__builtin_offsetof(VIMAddressEntry, bookName) == 16, "offset");
static_assert(__builtin_offsetof(VIMAddressEntry, entryName) == 272, "offset");
static_assert(__builtin_offsetof(VIMAddressEntry, displayTag) == 1296, "offset");
static_assert(__builtin_offsetof(VIMAddressEntry, displayName) == 1304, "offset");

// Constants the plug-in passes and the statuses it steers by.
enum : uint16_t {
    VIM_STATUS_SUCCESS = 0,
    VIM_STATUS_LOGIN_REQUIRED = 3,   // login name and post-office path needed
    VIM_STATUS_INVALID_ARGUMENT = 5,
    VIM_STATUS_OUT_OF_MEMORY = 8,
    VIM_STATUS_WRONG_PASSWORD = 11,
    VIM_STATUS_RECIPIENT_ACCEPTED = 14,  // accepted as success by the plug-in
    VIM_STATUS_FAILURE = 16,
    VIM_STATUS_NO_MATCH = 19,
    VIM_STATUS_PASSWORD_REQUIRED = 23,
};

enum : uint16_t {
    VIM_CAP_PRODUCT_NAME = 72,
    VIM_HEADER_SUBJECT = 91,
    VIM_ITEM_TEXT = 62,
    VIM_ITEM_FILE = 6,
    VIM_ITEM_FILE_FLAGS = 55,
    VIM_ATTR_ENTRY_NAME = 73,
    VIM_ATTR_ENTRY_ID = 98,
    VIM_ATTR_ENTRY_INDEX = 268,
    VIM_ATTR_ENTRY_COUNT = 269,
    VIM_ATTR_FIRST_LETTER = 53,
    VIM_MATCH_WHOLE_NAME = 36,
    VIM_MATCH_BEGINNING = 67,
    VIM_ENUMERATE_FLAGS = 58,
    VIM_SESSION_VERSION = 100,
    VIM_SESSION_CHARSET = 16,
    VIM_ENTRY_TAG = 55,
};

// How the plug-in's Address Book reads a large book: a page of 80 entries and
// the first entry of the next page, 81 read in one go. vim32 asks a directory
// for windows of the same 81, so that one page is one directory request. (A
// mail system answers any count; this is what the two sides agree on to read
// a book without waste.)
inline constexpr uint32_t kAddressPageEntries = 80;
inline constexpr uint32_t kAddressWindowEntries = kAddressPageEntries + 1;

enum : uint64_t { VIM_CLASS_TO = 97, VIM_CLASS_CC = 10, VIM_CLASS_BCC = 9 };

// X(name, parameter list) for the seventeen functions, in binding order. Every
// one returns VIMSTATUS.
#define VIM_FUNCTIONS(X)                                                                          \
    X(VIMQueryCapability, (uint16_t capability, uint16_t bufferSize, void* buffer))               \
    X(VIMInitialize, ())                                                                          \
    X(VIMTerminate, ())                                                                           \
    X(VIMStatusText, (VIMSession session, VIMSTATUS status, uint16_t textSize, char* text,        \
                      uint16_t extendedSize, char* extendedText))                                 \
    X(VIMOpenSession, (const char* postOfficePath, const char* loginName, const char* password,   \
                       uint16_t version, uint16_t characterSet, VIMSession* session))             \
    X(VIMCloseSession, (VIMSession session))                                                      \
    X(VIMCreateMessage, (VIMSession session, const char* messageType, VIMMessage* message))       \
    X(VIMSetMessageHeader, (VIMMessage message, uint16_t header, uint16_t length, const void* value)) \
    X(VIMSetMessageRecipient, (VIMMessage message, uint64_t recipientClass,                       \
                               const VIMAddressEntry* recipient))                                 \
    X(VIMSetMessageItem, (VIMMessage message, uint16_t itemClass, const char* itemType,           \
                          uint16_t flags, const char* itemName, const VIMItemDescriptor* item))   \
    X(VIMSendMessage, (VIMMessage message, const void* reserved, uint16_t flags))                 \
    X(VIMOpenAddressBook, (VIMSession session, const char* bookName, VIMAddressBook* book))       \
    X(VIMMatchAddressBook, (VIMAddressBook book, VIMPosition zero, uint32_t reserved,             \
                            uint16_t attribute, const char* text, uint16_t matchMode,             \
                            VIMPosition* matchPosition, VIMPosition* entryPosition))              \
    X(VIMEnumerateAddressBookEntries,                                                             \
      (VIMAddressBook book, VIMPosition zero, uint32_t reserved, VIMPosition* position,           \
       int64_t skipCount, uint16_t descriptorCount, VIMAttributeDescriptor* descriptors,          \
       uint16_t* delivered, uint16_t flags, uint32_t reserved2, uint16_t* more))                  \
    X(VIMCloseAddressBook, (VIMAddressBook book))                                                 \
    X(VIMGetDefaultSessionInfo, (uint16_t pathSize, char* postOfficePath, uint16_t nameSize,      \
                                 char* loginName))                                                \
    X(VIMGetABEntryAttributes, (VIMAddressBook book, VIMPosition position, uint32_t reserved,     \
                                uint16_t descriptorCount, VIMAttributeDescriptor* descriptors))

// Function pointer types: VIMInitializeFn and so on.
#define VIM_DECLARE_TYPE(name, params) typedef VIMSTATUS (*name##Fn) params;
VIM_FUNCTIONS(VIM_DECLARE_TYPE)
#undef VIM_DECLARE_TYPE

// Each function's place in VIM_FUNCTIONS, and how many there are.
enum class VimFunction : int {
#define VIM_FUNCTION_PLACE(name, params) name,
    VIM_FUNCTIONS(VIM_FUNCTION_PLACE)
#undef VIM_FUNCTION_PLACE
    Count
};
constexpr int VIM_FUNCTION_COUNT = static_cast<int>(VimFunction::Count);
static_assert(VIM_FUNCTION_COUNT == 17, "the VIM contract has seventeen functions");

// How many functions a binding in VIM_FUNCTIONS order has stored once it has
// stored `function`.
constexpr int BoundThrough(VimFunction function) { return static_cast<int>(function) + 1; }
