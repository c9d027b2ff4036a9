#include "dialogs/address_book_state.h"

#include <cstring>
#include <span>

#include "base/ansi_text.h"
#include "destination/destination.h"
#include "base/memory.h"
#include "contracts/uxd.h"
#include "recipients/name_resolution.h"
#include "base/vim_entry_points.h"

int32_t AddressPageSize = kAddressPageEntries;
int32_t AddressPageStep = 10;
int64_t NameDisplayMode = kNamesInitialMode;

namespace {

// Values passed to the VIM library; their meaning is the library's.
constexpr uint16_t kDescriptorsWithIndex = 3;
constexpr uint16_t kDescriptorsWithoutIndex = 2;
constexpr uint64_t kEntryIdSize = 8;
constexpr uint64_t kEntryNameSize = sizeof(VIMAddressEntry::entryName);

// Copies `length` bytes of text and terminates the output; a text longer than
// outSize - 1 bytes is cut between two characters (it is then NUL-terminated).
void CopyBounded(char* out, size_t outSize, const char* text, size_t length) {
    CharacterWriter(out, outSize).Put(text, length);
}

// An entry's shown text, never read past its 1024-byte field.
void EntryText(const VIMAddressEntry& entry, const char** text, size_t* length) {
    const char* shown = EntryDisplayText(entry);
    *text = shown;
    *length = strnlen(shown, kEntryNameSize);
}

// A text absent from memory compares as the empty text.
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void LastNameFirst(const char* text, char* output, size_t outputSize) {
    const char* lastBlank = FindLastCharacter(text, ' ');
    CharacterWriter writer(output, outputSize);
    if (!lastBlank) {
        writer.Put(text, std::strlen(text));
        return;
    }
    writer.Put(lastBlank + 1, std::strlen(lastBlank + 1));
    writer.Put(", ", 2);
    writer.Put(text, static_cast<size_t>(lastBlank - text));
}

uint32_t CommonPrefixLength(const char* a, const char* b) {
    const char* p = a;
    const char* q = b;
    while (*p && *q && SameCharacterIgnoringCase(p, q)) {
        p = NextCharacter(p);
        q = NextCharacter(q);
    }
    return static_cast<uint32_t>(p - a);
}

AddressBookState::AddressBookState(HWND parentWindow, VIMDestination* destination)
    : parentWindow(parentWindow), destination(destination), pageLength(AddressPageSize) {
    for (int32_t& slot : letterIndex) slot = -1;
    entryBuffer.bookTag = VIM_ENTRY_TAG;
    entryBuffer.displayTag = VIM_ENTRY_TAG;
    int32_t half = AddressPageSize >> 1;
    AddressPageStep = half < 10 ? half : 10;
}

AddressBookState::~AddressBookState() {
    DeletePage();
    CloseBook();
}

bool AddressBookState::CopyDestinationLists() {
    OwnedList<VIMRecipient> copies[kRecipientKindCount];  // the copies made go when one fails
    for (const RecipientField& field : destination->recipients) {
        copies[field.kind].Reset(CopyRecipientList(field.list));
        if (field.list && !copies[field.kind].Get()) return false;
    }
    for (int kind = 0; kind < kRecipientKindCount; ++kind) working[kind].Reset(copies[kind].Release());
    return true;
}

bool AddressBookState::OpenBook(VIMSession session, const char* bookName) {
    if (!OpenAddressBook(session, bookName, &addressBook)) return false;
    bookOpen = true;
    return true;
}

void AddressBookState::CloseBook() {
    if (!bookOpen) return;
    Vim.VIMCloseAddressBook(addressBook);
    bookOpen = false;
}

void AddressBookState::DeletePage() {
    page.Reset();
}

ResultCode AddressBookState::LoadAddressBook(VIMSession session) {
    const std::span<const char* const> books = AddressBookOrder();
    if (OpenBook(session, books.front())) {
        int32_t code = BuildLetterIndex();
        if (code != UXD_OK) {
            CloseBook();
            return code;
        }
        wholeBookLoaded = entryCount <= static_cast<uint32_t>(AddressPageSize);
        pageLength = wholeBookLoaded ? static_cast<int32_t>(entryCount) : AddressPageSize;
        firstIndex = 0;
        // The letter index leaves the position at the book's first entry.
        code = ReadPage(0, 0);
        if (wholeBookLoaded) CloseBook();
        if (code != UXD_OK) return code;
    }
    if (!wholeBookLoaded) return UXD_OK;

    // A small main book is completed by the other books, appended after its
    // entries in their order.
    for (const char* book : books.subspan(1)) {
        if (!OpenBook(session, book)) continue;
        position = VIMPosition{};
        int32_t code = ReadPage(0, 1);
        CloseBook();
        if (code != UXD_OK) return code;
    }
    return UXD_OK;
}

ResultCode AddressBookState::BuildLetterIndex() {
    entryCount = 0;
    uint64_t indexOrCount = 0;
    VIMAttributeDescriptor descriptors[3] = {
        {VIM_ATTR_ENTRY_ID, kEntryIdSize, entryBuffer.attribute98},
        {VIM_ATTR_ENTRY_INDEX, sizeof indexOrCount, &indexOrCount},
        {VIM_ATTR_ENTRY_NAME, kEntryNameSize, entryBuffer.entryName},
    };
    uint32_t firstWordHits = 0;
    uint32_t lastWordHits = 0;
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        const char text[2] = {static_cast<char>(letter), '\0'};
        position = VIMPosition{};
        VIMPosition scratch{};
        VIMSTATUS status = Vim.VIMMatchAddressBook(addressBook, zeroArgument, 0, VIM_ATTR_FIRST_LETTER, text,
                                                   VIM_MATCH_BEGINNING, &scratch, &position);
        int32_t& slot = letterIndex[letter - 'a'];
        if (status == VIM_STATUS_NO_MATCH) {
            slot = -1;
            continue;
        }
        if (status != VIM_STATUS_SUCCESS) return UXD_VIM_FAILURE;
        uint16_t delivered = 1;
        uint16_t more = 1;
        status = Vim.VIMEnumerateAddressBookEntries(addressBook, zeroArgument, 0, &position, 0, 3, descriptors,
                                                    &delivered, VIM_ENUMERATE_FLAGS, 0, &more);
        if (status != VIM_STATUS_SUCCESS) return UXD_VIM_FAILURE;
        const char* stored;
        size_t length;
        EntryText(entryBuffer, &stored, &length);
        char shown[kEntryNameSize + 1];
        CopyBounded(shown, sizeof shown, stored, length);
        if (LeadingAsciiLetter(shown) == letter) ++firstWordHits;
        // The character after the last blank, when there is one.
        const char* lastBlank = FindLastCharacter(shown, ' ');
        if (lastBlank && LeadingAsciiLetter(lastBlank + 1) == letter) ++lastWordHits;
        slot = static_cast<int32_t>(static_cast<uint32_t>(indexOrCount));
    }
    NameDisplayMode = lastWordHits > firstWordHits ? kNamesLastWordFirst : kNamesAsStored;

    // The entry count; this read leaves the position at the book's first entry.
    descriptors[1].attribute = VIM_ATTR_ENTRY_COUNT;
    position = VIMPosition{};
    uint16_t delivered = 1;
    uint16_t more = 1;
    VIMSTATUS status = Vim.VIMEnumerateAddressBookEntries(addressBook, zeroArgument, 0, &position, 1, 3, descriptors,
                                                          &delivered, VIM_ENUMERATE_FLAGS, 0, &more);
    if (status != VIM_STATUS_SUCCESS) return UXD_VIM_FAILURE;
    entryCount = static_cast<uint32_t>(indexOrCount);
    selectedIndex = 0;
    readIndex = 0;
    return UXD_OK;
}

ResultCode AddressBookState::ReadPage(int32_t takeFirstIndex, int32_t firstSkip) {
    // A book that is not open has nothing to read: the VIM library is never
    // handed a handle it did not give.
    if (!bookOpen) {
        DeletePage();
        return UXD_VIM_FAILURE;
    }
    int32_t index = 0;
    VIMAttributeDescriptor descriptors[3] = {
        {VIM_ATTR_ENTRY_ID, kEntryIdSize, entryBuffer.attribute98},
        {VIM_ATTR_ENTRY_NAME, kEntryNameSize, entryBuffer.entryName},
        {VIM_ATTR_ENTRY_INDEX, sizeof index, &index},
    };
    int32_t count = 0;
    int64_t skip = firstSkip;
    while (count <= AddressPageSize) {
        uint16_t delivered = 1;
        uint16_t more = 1;
        // The index is read with the first entry only.
        uint16_t descriptorCount = count == 0 ? kDescriptorsWithIndex : kDescriptorsWithoutIndex;
        VIMSTATUS status = Vim.VIMEnumerateAddressBookEntries(addressBook, zeroArgument, 0, &position, skip,
                                                              descriptorCount, descriptors, &delivered,
                                                              VIM_ENUMERATE_FLAGS, 0, &more);
        skip = 1;
        if (status != VIM_STATUS_SUCCESS) {
            DeletePage();
            return UXD_VIM_FAILURE;
        }
        if (!delivered) {
            // The end of the book: anchor the window there.
            atEnd = 1;
            if (count == 0) return UXD_OK;
            firstIndex = static_cast<int32_t>(entryCount - 1) - (readIndex - firstIndex);
            selectedIndex = firstIndex;
            lastIndex = static_cast<int32_t>(entryCount - 1);
            readIndex = lastIndex;
            return UXD_OK;
        }
        if (count == 0) {
            pageStartPosition = position;
            if (takeFirstIndex) {
                firstIndex = index;
                readIndex = index;
            }
        }
        VIMRecipientName* element = NewObject<VIMRecipientName>(entryBuffer);
        if (!element) {
            DeletePage();
            return UXD_OUT_OF_MEMORY;
        }
        AppendElement(element, page.Head());
        readIndex = firstIndex + count;
        ++count;
    }
    lastIndex = readIndex;
    return UXD_OK;
}

void AddressBookState::MovePosition(int32_t delta) {
    if (!bookOpen) return;
    VIMAttributeDescriptor descriptors[2] = {
        {VIM_ATTR_ENTRY_ID, kEntryIdSize, entryBuffer.attribute98},
        {VIM_ATTR_ENTRY_NAME, kEntryNameSize, entryBuffer.entryName},
    };
    uint16_t delivered = 1;
    uint16_t more = 1;
    // The status is not looked at: the read that follows reports what it finds.
    Vim.VIMEnumerateAddressBookEntries(addressBook, zeroArgument, 0, &position, delta, kDescriptorsWithoutIndex,
                                       descriptors, &delivered, VIM_ENUMERATE_FLAGS, 0, &more);
    if (!delivered && delta < 0) position = VIMPosition{};
}

bool AddressBookState::ReloadWindowAt(int32_t target) {
    if (wholeBookLoaded) return false;
    DeletePage();
    if (target <= 0) {
        position = VIMPosition{};
        firstIndex = 0;
        return ReadPage(0, 1) == UXD_OK;
    }
    if (static_cast<int64_t>(target) > static_cast<int64_t>(entryCount) - 1) return ReadPage(1, 1) == UXD_OK;
    firstIndex = target;
    if (target != readIndex) MovePosition(target - readIndex);
    return ReadPage(0, 0) == UXD_OK;
}

void AddressBookState::PageBack() {
    atEnd = 0;
    if (atBeginning) return;
    if (firstIndex != 0) {
        position = pageStartPosition;
        readIndex = firstIndex;
        if (ReloadWindowAt(firstIndex - AddressPageSize)) FillEntryList();
        return;
    }
    position = VIMPosition{};
    firstIndex = 0;
    atBeginning = 1;
    DeletePage();
    if (ReadPage(0, 1) == UXD_OK) FillEntryList();
    selectedRow = 0;
    entryRows->SetSelection(0);
}

void AddressBookState::PageForward() {
    atBeginning = 0;
    if (atEnd) return;
    if (ReloadWindowAt(lastIndex)) FillEntryList();
}

void AddressBookState::ShownText(const ListBox* listBox, const VIMAddressEntry& entry, char* out,
                                 size_t outSize) const {
    const char* text;
    size_t length;
    EntryText(entry, &text, &length);
    char stored[kEntryNameSize + 1];
    CopyBounded(stored, sizeof stored, text, length);
    if (listBox == entryRows && NameDisplayMode == kNamesLastWordFirst)
        LastNameFirst(stored, out, outSize);
    else
        CopyBounded(out, outSize, stored, length);
}

void AddressBookState::AddEntryLine(ListBox* listBox, const VIMAddressEntry& entry) {
    char shown[kShownNameSize];
    ShownText(listBox, entry, shown, sizeof shown);
    listBox->AddString(shown);
}

void AddressBookState::FillEntryList() {
    int rowsBefore = static_cast<uint16_t>(entryRows->Count());
    for (int i = 0; i < rowsBefore; ++i) entryRows->DeleteString(0);

    int32_t rows = 0;
    for (VIMRecipientName* element = page.Get(); element; element = element->Next()) {
        AddEntryLine(entryRows, element->entry);
        bool first = element == page.Get();
        bool last = element->Next() == nullptr;
        if (first || last) {
            char shown[kShownNameSize];
            ShownText(entryRows, element->entry, shown, sizeof shown);
            // A copy that cannot be had counts as the empty text.
            if (first) firstShownName = CopyOwnedText(shown);
            if (last) lastShownName = CopyOwnedText(shown);
        }
        ++rows;
    }

    if (wholeBookLoaded) {
        entryCount = static_cast<uint32_t>(rows);
        firstIndex = 0;
        selectedIndex = 0;
        lastIndex = rows - 1;
    }
    int32_t row = selectedIndex - firstIndex;
    if (row < 0) row = 0;
    if (row > lastIndex - firstIndex) row = lastIndex - firstIndex;
    selectedRow = row;
    entryRows->SetSelection(row);
}

void AddressBookState::ApplySearchText(const char* text) {
    // A second notification of the same change finds the text unchanged.
    if (searchText[0] && lstrcmpiA(text, searchText) == 0) return;
    size_t length = std::strlen(text);
    size_t previousLength = std::strlen(searchText);
    searchExtends = searchText[0] && lstrcmpiA(text, searchText) > 0 && length > previousLength &&
                    CommonPrefixLength(text, searchText) == previousLength;
    lstrcpynA(searchText, text, sizeof searchText);
    if (SearchEntries(searchText)) FillEntryList();
    UpdateThumb();
}

bool AddressBookState::SearchEntries(const char* text) {
    // Only the letters "a" to "z" have a slot in the letter index. A text that
    // begins with any other character (a digit, punctuation, a letter with an
    // accent) skips the letter test and is searched like any other, so that a
    // name such as "3M Sales" can still be found.
    const char first = LeadingAsciiLetter(text);
    if (first && letterIndex[first - 'a'] == -1) return false;

    bool newWindow = false;
    if (!wholeBookLoaded) {
        newWindow = (!searchExtends && lstrcmpiA(text, OrEmpty(firstShownName.get())) < 0) ||
                    lstrcmpiA(text, OrEmpty(lastShownName.get())) > 0;
    }
    if (!newWindow) {
        int32_t row = BestMatchingRow(text);
        if (row >= 0 && row != entryRows->Selection()) {
            entryRows->SetSelection(row);
            selectedIndex = firstIndex + row;
        }
        return false;
    }

    atBeginning = first == 'a' ? 1 : 0;
    atEnd = 0;
    if (!bookOpen) return false;
    VIMPosition scratch{};
    VIMSTATUS status = Vim.VIMMatchAddressBook(addressBook, zeroArgument, 0, VIM_ATTR_ENTRY_NAME, text,
                                               VIM_MATCH_BEGINNING, &scratch, &position);
    if (status != VIM_STATUS_SUCCESS) return false;
    DeletePage();
    int32_t code = ReadPage(1, 0);
    selectedIndex = firstIndex;
    return code == UXD_OK;
}

int32_t AddressBookState::BestMatchingRow(const char* text) {
    int32_t bestRow = -1;
    uint32_t bestLength = 0;
    char rowText[kShownNameSize];
    for (int32_t row = 0; row < pageLength; ++row) {
        if (entryRows->Text(row, rowText, sizeof rowText) < 0) continue;
        uint32_t n = CommonPrefixLength(text, rowText);
        if (n < bestLength) break;
        if (n > bestLength) {
            bestRow = row;
            bestLength = n;
        }
    }
    return bestRow;
}

void AddressBookState::UpdateThumb() {
    if (entryCount == 0) return;
    int64_t count = entryCount;
    int64_t half = count / 2;
    int32_t scale = AddressPageSize;
    int32_t middle = AddressPageSize / 2;
    int32_t thumbAt;
    if (selectedIndex == 0) {
        thumbAt = 0;
    } else if (selectedIndex == count - 1) {
        thumbAt = scale - 1;
    } else if (selectedIndex > half) {
        thumbAt = middle + static_cast<int32_t>(static_cast<double>(selectedIndex - half) * scale / count);
    } else {
        thumbAt = middle - static_cast<int32_t>(static_cast<double>(half - selectedIndex) * scale / count);
    }
    thumbPosition = thumbAt;
    thumb->SetPosition(thumbAt);
}

void AddressBookState::ScrollUp(int32_t step) {
    selectedRow = entryRows->Selection() - step;
    selectedIndex -= step;
    if (selectedIndex < 0) selectedIndex = 0;
    if (selectedRow >= 0) {
        entryRows->SetSelection(selectedRow);
    } else if (wholeBookLoaded) {
        selectedRow = 0;
        entryRows->SetSelection(0);
    } else {
        PageBack();
    }
    UpdateThumb();
}

void AddressBookState::ScrollDown(int32_t step) {
    // A list box without selection answers LB_ERR, -1.
    selectedRow = entryRows->Selection() + step;
    int64_t last = static_cast<int64_t>(entryCount) - 1;
    if (static_cast<int64_t>(selectedIndex) + step > last)
        selectedIndex = static_cast<int32_t>(last);
    else
        selectedIndex += step;
    int32_t lastRow = lastIndex - firstIndex;
    if (selectedRow <= lastRow) {
        entryRows->SetSelection(selectedRow);
    } else if (wholeBookLoaded || atEnd) {
        selectedRow = lastRow;
        entryRows->SetSelection(lastRow);
    } else {
        PageForward();
    }
    UpdateThumb();
}
