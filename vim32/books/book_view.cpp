/*
 * Serves an address book whose entries are all at hand, so no call waits or keeps state between
 * calls. The caller's position carries the place: each call decodes it against the book's number
 * and size, works on a plain index, and Step and Match encode the result as a new position for the
 * next call.
 */
#include "books/book_view.h"

#include "books/positions.h"
#include "text/case_folding.h"
#include "text/failure_words.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

class ListedView : public BookView {
public:
    ListedView(const AddressBook& book, size_t number) : book_(book), number_(number) {}

    VIMSTATUS Step(VIMPosition& position, int64_t skip, bool& delivered, bool& more, ShownEntry& entry) override {
        int64_t current;
        if (!DecodePosition(position, number_, book_.size(), current))
            return BadArgument("The position is not one of this address book.");
        // The sum is checked for overflow and sign before the unsigned comparison. In a book of 10
        // entries, index 8 with skip 1 gives 9, delivered with nothing more; skip 2 gives 10, not
        // delivered.
        int64_t target;
        delivered = !__builtin_add_overflow(current, skip, &target) && target >= 0 &&
                    static_cast<uint64_t>(target) < book_.size();
        more = delivered && static_cast<uint64_t>(target) + 1 < book_.size();
        // Running off either end is no error: the caller must look at delivered, as entry is left
        // unfilled.
        if (!delivered) return VIM_STATUS_SUCCESS;
        Fill(static_cast<uint64_t>(target), entry);
        position = EncodePosition(number_, static_cast<uint64_t>(target));
        return VIM_STATUS_SUCCESS;
    }

    VIMSTATUS At(const VIMPosition& position, bool, ShownEntry& entry) override {
        int64_t index;
        // A negative index is a place before the first entry: Step can start from it, but there is
        // nothing to read.
        if (!DecodePosition(position, number_, book_.size(), index) || index < 0)
            return BadArgument("The position designates no entry of this address book.");
        Fill(static_cast<uint64_t>(index), entry);
        return VIM_STATUS_SUCCESS;
    }

    VIMSTATUS Match(uint16_t attribute, const std::string& utf8, bool wholeName, const VIMPosition* after, bool,
                    VIMPosition& found) override {
        // Stays -1 without a position, so that the search begins at entry 0.
        int64_t start = -1;
        if (after && !DecodePosition(*after, number_, book_.size(), start))
            return BadArgument("The position is not one of this address book.");
        const std::u32string folded = Folded(utf8);
        uint64_t index = 0;
        bool matched;
        if (attribute == VIM_ATTR_ENTRY_NAME) {
            matched = book_.MatchName(folded, wholeName, start, index);
        } else {
            // Counts folded characters, not UTF-8 bytes; refusing an empty text also keeps
            // folded[0] valid.
            if (folded.size() != 1) return BadArgument("Attribute 53 is matched with a text of one character.");
            matched = book_.MatchFirstLetter(folded[0], start, index);
        }
        if (!matched) return VIM_STATUS_NO_MATCH;
        found = EncodePosition(number_, index);
        return VIM_STATUS_SUCCESS;
    }

private:
    // Every entry of a listed book has its form in the caller's code page.
    void Fill(uint64_t index, ShownEntry& entry) const {
        entry.name = book_.Name(index);
        const std::string key = book_.SortKey(index);
        // Cuts after a whole UTF-8 character, not a byte; an empty key gives an empty letter.
        entry.firstLetter = key.substr(0, key.empty() ? 0 : Utf8Length(key, 0));
        entry.index = index;
        entry.count = book_.size();
        EncodeEntryId(entry.id, number_, index);
    }

    // Held by reference: the book must outlive the view.
    const AddressBook& book_;
    size_t number_;
};

}  // namespace

std::unique_ptr<BookView> ListedBookView(const AddressBook& book, size_t bookNumber) {
    return std::make_unique<ListedView>(book, bookNumber);
}

}  // namespace vim32
