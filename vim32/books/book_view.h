// What the exports ask of an open address book, whatever holds its entries: a
// book of the configuration (address_book.h) or a directory (directory_book.h).
// Each open book has its own view; positions are the view's own 16 bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "books/address_book.h"
#include "contracts/vim_api.h"

namespace vim32 {

// An entry as a caller gets it.
struct ShownEntry {
    std::string name;         // UTF-8, with a form in the caller's code page
    std::string firstLetter;  // UTF-8, the first character of the sort key
    uint64_t index = 0;       // in the book's order
    uint64_t count = 0;       // the book's entries
    uint8_t id[8] = {};       // attribute 98
};

class BookView {
public:
    virtual ~BookView() = default;
    // Moves `position` by `skip` entries and reads the entry there; where
    // there is none, `delivered` is false and the position stays.
    virtual VIMSTATUS Step(VIMPosition& position, int64_t skip, bool& delivered, bool& more, ShownEntry& entry) = 0;
    // The entry a position designates; `withCount`: the caller asks for the
    // book's count too (a directory may have to ask the server for it).
    virtual VIMSTATUS At(const VIMPosition& position, bool withCount, ShownEntry& entry) = 0;
    // The first entry after `after` (null or zero: from the start) whose
    // name (attribute 73: as a whole, or its beginning) or whose sort key's
    // first letter (attribute 53) matches `folded`. `inBookOrder`: the caller
    // wants the entry's place in the book (it browses from there), not only the
    // next match. 19 when nothing (further) matches.
    virtual VIMSTATUS Match(uint16_t attribute, const std::string& utf8, bool wholeName, const VIMPosition* after,
                            bool inBookOrder, VIMPosition& found) = 0;
};

// A book of the configuration: positions are "V32P", the book's number and the
// entry's index + 1 (positions.h).
std::unique_ptr<BookView> ListedBookView(const AddressBook& book, size_t bookNumber);

}  // namespace vim32
