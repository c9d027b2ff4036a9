// The address-book browsing model behind the Address Book dialog. A small book
// is read whole; a large one is shown as a moving window of at most
// AddressPageSize + 1 consecutive entries, read from the VIM library when the
// user scrolls past either end of it or types a name that lies outside it.
// The model reaches the window system only through ListBox and ScrollBar.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dialogs/list_box.h"
#include "platform/win32/win32.h"
#include "base/owned.h"
#include "base/result_code.h"
#include "destination/recipient_list.h"
#include "destination/recipients.h"
#include "contracts/vim_api.h"

class VIMDestination;

// Process-wide browsing values, shared by every dialog and destination.
// A window holds AddressPageSize + 1 entries (kAddressPageEntries and
// kAddressWindowEntries, contracts/vim_api.h); a page step moves it by
// AddressPageSize, so neighbouring windows share one entry.
extern int32_t AddressPageSize;
// Rows moved by page up and page down; set by every AddressBookState.
extern int32_t AddressPageStep;
// How the entry list shows names: last word first, or as stored. Set by every
// letter index that is built to its end.
extern int64_t NameDisplayMode;

constexpr int64_t kNamesLastWordFirst = 87;
constexpr int64_t kNamesAsStored = 88;
constexpr int64_t kNamesInitialMode = 102;  // acts as kNamesAsStored

// A row's text: an entry name of up to 1023 characters, turned last word first,
// grows by the ", " that LastNameFirst puts in.
constexpr int kShownNameSize = 1026;
// The search box is read with this count, so a search text has at most 39.
constexpr int kSearchTextSize = 40;

class AddressBookState {
public:
    AddressBookState(HWND parentWindow, VIMDestination* destination);
    AddressBookState(const AddressBookState&) = delete;
    AddressBookState& operator=(const AddressBookState&) = delete;
    // Deletes the page and the working lists that Done did not hand over, and
    // closes the address book if it is still open.
    ~AddressBookState();

    // Copies the destination's To, Cc and Bcc lists into the working lists.
    // False, with the working lists empty, when a copy cannot be had: the
    // dialog must not open on lists that Done would hand back short.
    bool CopyDestinationLists();
    // Opens the main book, builds its letter index and reads the first window
    // (or, for a small book, the whole book and the private one after it).
    // 0; 1 (a VIM failure, no error text: the dialog says the book cannot be
    // had) when the index or the first window cannot be read; 2 out of memory.
    // A main book that cannot be opened gives 0 and an empty page.
    ResultCode LoadAddressBook(VIMSession session);
    ResultCode BuildLetterIndex();
    // Appends up to AddressPageSize + 1 entries to the page: 0, 1 or 2.
    ResultCode ReadPage(int32_t takeFirstIndex, int32_t firstSkip);
    void MovePosition(int32_t delta);
    bool ReloadWindowAt(int32_t target);
    void PageBack();
    void PageForward();
    // Shows the page in the entry list and selects the row of selectedIndex.
    void FillEntryList();
    // Adds an entry's shown text to a list box; only the entry list turns it
    // last word first.
    void AddEntryLine(ListBox* listBox, const VIMAddressEntry& entry);
    // A new text in the search box (not empty, at most 39 characters): moves
    // the selection to the best matching entry, reading a new window when the
    // text lies outside the one shown, and moves the thumb.
    void ApplySearchText(const char* text);
    // True when a new window was read and the entry list must be filled again.
    bool SearchEntries(const char* text);
    int32_t BestMatchingRow(const char* text);
    void UpdateThumb();
    void ScrollLineUp() { ScrollUp(1); }
    void ScrollPageUp() { ScrollUp(AddressPageStep); }
    void ScrollLineDown() { ScrollDown(1); }
    void ScrollPageDown() { ScrollDown(AddressPageStep); }

    HWND parentWindow;
    VIMDestination* destination;
    VIMPosition position{};
    VIMPosition pageStartPosition{};
    int32_t letterIndex[26];
    OwnedList<VIMRecipientName> page;
    // The chosen names, by RecipientKind: the destination's lists copied when
    // the dialog opens, handed over by Done; what Done did not take goes with
    // the state.
    OwnedList<VIMRecipient> working[kRecipientKindCount];
    VIMAddressBook addressBook = 0;
    int32_t selectedIndex = 0;
    int32_t selectedRow = -1;
    int32_t thumbPosition = -1;
    // The texts of the page's first and last rows, as shown; null when a copy
    // could not be had (they then count as the empty text).
    OwnedText firstShownName;
    OwnedText lastShownName;
    uint32_t atBeginning = 0;
    uint32_t atEnd = 0;
    char searchText[kSearchTextSize] = {};
    VIMPosition zeroArgument{};
    VIMAddressEntry entryBuffer{};
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;
    int32_t readIndex = 0;
    uint32_t entryCount = 0;
    uint32_t wholeBookLoaded = 0;
    int32_t pageLength;
    uint32_t searchExtends = 0;
    HWND dialogWindow = nullptr;
    HWND removeButton = nullptr;
    HWND entryList = nullptr;
    // The list boxes of the chosen names, by RecipientKind.
    HWND chosenListBoxes[kRecipientKindCount] = {};
    HWND searchEdit = nullptr;
    HWND scrollBar = nullptr;
    int32_t scrollMax = 0;

    // The controls the model works on: the entry list (list box 300) and its
    // scroll bar. The dialog points them at entryListControl and
    // scrollBarControl; tests point them at in-memory ones.
    ListBox* entryRows = nullptr;
    ScrollBar* thumb = nullptr;
    WindowListBox entryListControl;
    WindowScrollBar scrollBarControl;

    // Whether addressBook is open. The entry count cannot tell: once a small
    // book has been read whole it counts the rows, private entries included.
    bool bookOpen = false;

private:
    bool OpenBook(VIMSession session, const char* bookName);
    void CloseBook();
    void DeletePage();
    void ScrollUp(int32_t step);
    void ScrollDown(int32_t step);
    // The entry's text as AddEntryLine would add it to listBox.
    void ShownText(const ListBox* listBox, const VIMAddressEntry& entry, char* out, size_t outSize) const;
};

// "Mary Ann Smith" gives "Smith, Mary Ann"; a text without a blank is copied
// unchanged. The output is cut to outSize - 1 bytes, between two characters of
// the ANSI code page; kShownNameSize holds the whole result for any entry name.
void LastNameFirst(const char* text, char* output, size_t outputSize);
// The byte length of the longest start of `a` whose characters are, one by
// one, those of `b` when case is ignored (characters of the ANSI code page).
uint32_t CommonPrefixLength(const char* a, const char* b);
