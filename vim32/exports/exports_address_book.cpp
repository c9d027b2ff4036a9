// vim32's exports of address books: opening, matching, enumerating and the
// attributes of an entry. Built into each library of its own, since one of them
// leaves VIMGetABEntryAttributes out.
#include "exports/exports.h"

#include <cstdio>
#include <cstring>

#include "books/positions.h"
#include "text/status_text.h"

namespace vim32 {
namespace {

// --- attributes ---------------------------------------------------------------

VIMSTATUS CheckDescriptors(uint16_t count, const VIMAttributeDescriptor* descriptors) {
    // A count of 0 passes even with a null array, since the loop below then never runs; a call can
    // so move the position without reading an attribute.
    if (count && !descriptors) return BadArgument("The attribute descriptors are missing.");
    for (uint16_t i = 0; i < count; ++i) {
        // Every descriptor is checked before the view is asked for anything, so one bad descriptor
        // at the end refuses the whole call with no buffer half filled.
        const VIMAttributeDescriptor& d = descriptors[i];
        if (!d.buffer) return BadArgument("An attribute descriptor has no buffer.");
        bool sizeOk;
        // The sizes follow from what WriteAttributes puts there: a text needs room for at least
        // its NUL, the entry id is copied as 8 raw bytes, and a number is written 4 or 8 bytes
        // wide. An index buffer of 6 bytes is therefore refused, while an id buffer of 12 is
        // accepted. An attribute added here needs its case in WriteAttributes too, which has no
        // default.
        switch (d.attribute) {
        case VIM_ATTR_ENTRY_NAME:
        case VIM_ATTR_FIRST_LETTER: sizeOk = d.bufferSize >= 1; break;
        case VIM_ATTR_ENTRY_ID: sizeOk = d.bufferSize >= 8; break;
        case VIM_ATTR_ENTRY_INDEX:
        case VIM_ATTR_ENTRY_COUNT: sizeOk = d.bufferSize == 4 || d.bufferSize == 8; break;
        default: return BadArgument("Attribute " + std::to_string(d.attribute) + " is not supported.");
        }
        if (!sizeOk)
            return BadArgument("The buffer of " + std::to_string(d.bufferSize) + " bytes does not fit attribute " +
                               std::to_string(d.attribute) + ".");
    }
    return VIM_STATUS_SUCCESS;
}

// Each size other than 4 is written as 8 bytes, so a buffer of 5 would be overrun.
// CheckDescriptors must have run first, as it lets only 4 and 8 through.
void WriteNumber(const VIMAttributeDescriptor& d, uint64_t value) {
    PutLittleEndian(static_cast<uint8_t*>(d.buffer), value, d.bufferSize == 4 ? 4 : 8);
}

// Writes the entry's attributes; the descriptors were checked. Every name a
// view shows has its form in the caller's code page.
void WriteAttributes(const ShownEntry& entry, uint16_t count, const VIMAttributeDescriptor* descriptors) {
    for (uint16_t i = 0; i < count; ++i) {
        const VIMAttributeDescriptor& d = descriptors[i];
        char* text = static_cast<char*>(d.buffer);
        switch (d.attribute) {
        case VIM_ATTR_ENTRY_NAME: CopyAnsi(text, d.bufferSize, entry.name); break;
        case VIM_ATTR_FIRST_LETTER: CopyAnsi(text, d.bufferSize, entry.firstLetter); break;
        // These are raw bytes without a NUL; in a buffer larger than 8 the rest keeps what it
        // held.
        case VIM_ATTR_ENTRY_ID: std::memcpy(d.buffer, entry.id, 8); break;
        case VIM_ATTR_ENTRY_INDEX: WriteNumber(d, entry.index); break;
        case VIM_ATTR_ENTRY_COUNT: WriteNumber(d, entry.count); break;
        }
    }
}

// The pointer leads into the state's map, where other insertions and removals do not move it. It
// holds until this book's own entry is erased.
OpenBook* FindBook(VIMAddressBook handle) {
    auto it = state->books.find(handle);
    return it == state->books.end() ? nullptr : &it->second;
}

// Notes in the call log how many requests a call sent to a directory.
class DirectoryCost {
public:
    // Takes the request counter's reading at the start; the destructor reports the difference, so
    // 12 before and 15 after give "directory requests=3". Because the destructor does it, early
    // returns with a failure are noted as well. The object must live inside the body given to Run,
    // which formats the line right after the body ends.
    explicit DirectoryCost(CallRecord& call) : call_(call), before_(DirectoryRequests()) {}
    ~DirectoryCost() {
        // A call that sent no request adds nothing to its line.
        if (DirectoryRequests() != before_)
            call_.Result("directory requests=" + std::to_string(DirectoryRequests() - before_));
    }

private:
    // Held by reference, so the record must outlive this object; the exports declare it outside
    // the body for Run.
    CallRecord& call_;
    uint64_t before_;
};

}  // namespace
}  // namespace vim32

using namespace vim32;

extern "C" {

VIMSTATUS VIMOpenAddressBook(VIMSession session, const char* bookName, VIMAddressBook* book) {
    return Boundary([&]() -> VIMSTATUS {
        // The record is built inside Boundary but before Run: formatting arguments can run out of
        // memory too, and that exception must not leave the export.
        CallRecord call("VIMOpenAddressBook", Logging());
        call.Handle("session", session).Text("bookName", bookName).Pointer("book", book);
        return Run(Fn::VIMOpenAddressBook, call, [&]() -> VIMSTATUS {
            // These checks come before the name is read, so a null name never reaches strlen.
            if (!state->sessions.count(session)) return BadArgument("The session is not open.");
            if (!bookName || !book) return BadArgument("The book's name or the address for its handle is missing.");
            const std::vector<ConfiguredBook>& books = state->config.books;
            std::string name;
            // A name that cannot be converted skips the loop through `known` and gets its own
            // words after it, as there is then no UTF-8 name to quote.
            const bool known = FromCaller(bookName, std::strlen(bookName), name);
            for (size_t i = 0; known && i < books.size(); ++i) {
                // Names are compared byte for byte in UTF-8, so case counts. If two configured
                // books share a name, the first in the configuration's order is opened.
                if (books[i].name != name) continue;
                std::unique_ptr<BookView> view;
                if (books[i].isDirectory) {
                    // The cost is limited to this block, so that its note reaches the record
                    // before the handle's, and also when the open fails.
                    DirectoryCost cost(call);
                    // A directory that cannot be opened ends the call here, before a handle is
                    // made; the caller's variable and the table of books stay as they were.
                    VIMSTATUS status = OpenDirectoryBook(books[i].directory, i, state->directoryRecipients, view);
                    if (status != VIM_STATUS_SUCCESS) return status;
                } else {
                    view = ListedBookView(books[i].list, i);
                }
                // The handle is stored in the table before it is given out. If the insertion
                // throws, the caller has received no handle that leads nowhere.
                VIMAddressBook handle = NewHandle(kBookKind);
                // The view moves into the table, whose entry owns it from now on. The index i is
                // kept beside it and refers to the order of Config::books, which must not change
                // while the book is open.
                state->books.emplace(handle, OpenBook{i, session, std::move(view)});
                *book = handle;
                call.Result("book=" + HandleText(handle));
                return VIM_STATUS_SUCCESS;
            }
            // Reached only when no configured book matched.
            if (!known) return Fail(VIM_STATUS_FAILURE, NotInCodePage("The address book's name"));
            return Answer(VIM_STATUS_FAILURE, "There is no address book named \"" + name + "\".");
        });
    });
}

VIMSTATUS VIMCloseAddressBook(VIMAddressBook book) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMCloseAddressBook", Logging());
        call.Handle("book", book);
        return Run(Fn::VIMCloseAddressBook, call, [&]() -> VIMSTATUS {
            // Erasing the entry also destroys its view. erase returns how many entries it removed,
            // so closing the same handle a second time gives 0 and is refused.
            if (!state->books.erase(book)) return BadArgument("The address book is not open.");
            return VIM_STATUS_SUCCESS;
        });
    });
}

// Finds the first match after the position given through `matchPosition` (the
// zero position, or a null pointer, starts at the beginning) and writes its
// position through both pointers that are not null. Attribute 73 matches the
// name, as a whole (36) or its beginning (67), ignoring case; attribute 53
// matches the first letter of the sort key with a one-letter text.
VIMSTATUS VIMMatchAddressBook(VIMAddressBook book, VIMPosition zero, uint32_t reserved, uint16_t attribute,
                              const char* text, uint16_t matchMode, VIMPosition* matchPosition,
                              VIMPosition* entryPosition) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMMatchAddressBook", Logging());
        call.Handle("book", book).Position("zero", zero).Number("reserved", reserved).Number("attribute", attribute);
        call.Text("text", text).Number("matchMode", matchMode);
        // The position is recorded on entry, because a successful match overwrites it; the new one
        // is added to the line as a result.
        if (matchPosition) call.Position("matchPosition", *matchPosition);
        else call.Pointer("matchPosition", matchPosition);
        call.Pointer("entryPosition", entryPosition);
        return Run(Fn::VIMMatchAddressBook, call, [&]() -> VIMSTATUS {
            OpenBook* open = FindBook(book);
            if (!open) return BadArgument("The address book is not open.");
            if (!text) return BadArgument("The text to match is missing.");
            if (matchMode != VIM_MATCH_WHOLE_NAME && matchMode != VIM_MATCH_BEGINNING)
                return BadArgument("Match mode " + std::to_string(matchMode) + " is not supported.");
            if (attribute != VIM_ATTR_ENTRY_NAME && attribute != VIM_ATTR_FIRST_LETTER)
                return BadArgument("Attribute " + std::to_string(attribute) + " cannot be matched.");
            std::string utf8;
            // The text is converted before the view sees it, so that a text outside the caller's
            // code page is refused without asking a directory.
            if (!FromCaller(text, std::strlen(text), utf8)) return BadArgument(NotInCodePage("The text to match"));
            DirectoryCost cost(call);
            // The match is put in a local first: matchPosition is both the starting point and an
            // output, and this body writes the caller's positions only after success.
            VIMPosition position{};
            VIMSTATUS status = open->view->Match(attribute, utf8, matchMode == VIM_MATCH_WHOLE_NAME, matchPosition,
                                                 entryPosition != nullptr, position);
            if (status != VIM_STATUS_SUCCESS) return status;
            if (matchPosition) *matchPosition = position;
            if (entryPosition) *entryPosition = position;
            // The test is needed although a disabled record formats nothing: the argument's text
            // would be built before Result could ignore it.
            if (Logging()) call.Result("position=" + CallRecord::PositionText(position));
            return VIM_STATUS_SUCCESS;
        });
    });
}

// Moves the position by `skipCount` entries (0: the entry at the position; the
// zero position lies before the first entry) and reads that entry's
// attributes. Where there is no entry (before the first or after the last),
// `delivered` is cleared, nothing is written and the position stays where it
// was; the status is 0 in both cases. `more` tells whether an entry follows.
VIMSTATUS VIMEnumerateAddressBookEntries(VIMAddressBook book, VIMPosition zero, uint32_t reserved,
                                         VIMPosition* position, int64_t skipCount, uint16_t descriptorCount,
                                         VIMAttributeDescriptor* descriptors, uint16_t* delivered, uint16_t flags,
                                         uint32_t reserved2, uint16_t* more) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMEnumerateAddressBookEntries", Logging());
        call.Handle("book", book).Position("zero", zero).Number("reserved", reserved);
        if (position) call.Position("position", *position);
        else call.Pointer("position", position);
        // Signed keeps a backward step readable: -1 passed through Number would become
        // 18446744073709551615.
        call.Signed("skipCount", skipCount).Descriptors("descriptors", descriptorCount, descriptors);
        call.Number("flags", flags).Number("reserved2", reserved2);
        return Run(Fn::VIMEnumerateAddressBookEntries, call, [&]() -> VIMSTATUS {
            OpenBook* open = FindBook(book);
            if (!open) return BadArgument("The address book is not open.");
            if (!position) return BadArgument("The position is missing.");
            // The descriptors are checked before Step, which works on the caller's own position. A
            // refused descriptor thus leaves the position unmoved, and the caller can repeat the
            // call.
            VIMSTATUS checked = CheckDescriptors(descriptorCount, descriptors);
            if (checked != VIM_STATUS_SUCCESS) return checked;
            DirectoryCost cost(call);
            bool there = false, follows = false;
            ShownEntry entry;
            VIMSTATUS status = open->view->Step(*position, skipCount, there, follows, entry);
            if (status != VIM_STATUS_SUCCESS) return status;
            // Callers tell the end of the book by `delivered`, not by the status. Both outputs may
            // be null, and `entry` must not be used here.
            if (!there) {
                if (delivered) *delivered = 0;
                if (more) *more = 0;
                call.Result("delivered=0");
                return VIM_STATUS_SUCCESS;
            }
            WriteAttributes(entry, descriptorCount, descriptors);
            if (delivered) *delivered = 1;
            // `follows` comes from the same Step as the entry, so a caller that loops while this
            // is 1 needs no extra call to find the end.
            if (more) *more = follows ? 1 : 0;
            if (Logging()) call.Result("delivered=1, index=" + std::to_string(entry.index));
            return VIM_STATUS_SUCCESS;
        });
    });
}

#ifndef VIM32_WITHOUT_GET_AB_ENTRY_ATTRIBUTES
// Reads the entry at a position the caller already has, such as one from VIMMatchAddressBook. The
// position comes by value and is not moved, and with no `delivered` to clear, a missing entry can
// show only in the status.
VIMSTATUS VIMGetABEntryAttributes(VIMAddressBook book, VIMPosition position, uint32_t reserved,
                                  uint16_t descriptorCount, VIMAttributeDescriptor* descriptors) {
    return Boundary([&]() -> VIMSTATUS {
        CallRecord call("VIMGetABEntryAttributes", Logging());
        call.Handle("book", book).Position("position", position).Number("reserved", reserved);
        call.Descriptors("descriptors", descriptorCount, descriptors);
        return Run(Fn::VIMGetABEntryAttributes, call, [&]() -> VIMSTATUS {
            OpenBook* open = FindBook(book);
            if (!open) return BadArgument("The address book is not open.");
            VIMSTATUS checked = CheckDescriptors(descriptorCount, descriptors);
            if (checked != VIM_STATUS_SUCCESS) return checked;
            DirectoryCost cost(call);
            ShownEntry entry;
            bool withCount = false;
            // The view is told whether the count is wanted at all: name and index alone leave this
            // false, and one count descriptor makes it true. A null array is not read, since
            // CheckDescriptors accepts it only with a count of 0.
            for (uint16_t i = 0; i < descriptorCount; ++i)
                if (descriptors[i].attribute == VIM_ATTR_ENTRY_COUNT) withCount = true;
            VIMSTATUS status = open->view->At(position, withCount, entry);
            if (status != VIM_STATUS_SUCCESS) return status;
            // Buffers are written only after At has succeeded, so a failed call leaves them as the
            // caller passed them.
            WriteAttributes(entry, descriptorCount, descriptors);
            return VIM_STATUS_SUCCESS;
        });
    });
}
#endif

}  // extern "C"
