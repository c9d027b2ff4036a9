// Counts the address-book calls a benchmark makes: CountAddressBookCalls puts
// counting functions into Vim that pass every call on to the functions Vim
// held before.
#pragma once
#include "base/vim_entry_points.h"

struct AddressBookCalls {
    long open = 0, match = 0, enumerate = 0, attributes = 0, close = 0;
    long Total() const { return open + match + enumerate + attributes + close; }
};

inline AddressBookCalls counters;
inline VimEntryPoints countedLibrary;  // the functions the counting ones call

inline VIMSTATUS CountOpen(VIMSession s, const char* name, VIMAddressBook* book) {
    ++counters.open;
    return countedLibrary.VIMOpenAddressBook(s, name, book);
}
inline VIMSTATUS CountMatch(VIMAddressBook b, VIMPosition z, uint32_t r, uint16_t a, const char* t, uint16_t m,
                            VIMPosition* p, VIMPosition* e) {
    ++counters.match;
    return countedLibrary.VIMMatchAddressBook(b, z, r, a, t, m, p, e);
}
inline VIMSTATUS CountEnumerate(VIMAddressBook b, VIMPosition z, uint32_t r, VIMPosition* p, int64_t skip,
                                uint16_t n, VIMAttributeDescriptor* d, uint16_t* delivered, uint16_t f, uint32_t r2,
                                uint16_t* more) {
    ++counters.enumerate;
    return countedLibrary.VIMEnumerateAddressBookEntries(b, z, r, p, skip, n, d, delivered, f, r2, more);
}
inline VIMSTATUS CountAttributes(VIMAddressBook b, VIMPosition p, uint32_t r, uint16_t n,
                                 VIMAttributeDescriptor* d) {
    ++counters.attributes;
    return countedLibrary.VIMGetABEntryAttributes(b, p, r, n, d);
}
inline VIMSTATUS CountClose(VIMAddressBook b) {
    ++counters.close;
    return countedLibrary.VIMCloseAddressBook(b);
}

inline void CountAddressBookCalls() {
    countedLibrary = Vim;
    Vim.VIMOpenAddressBook = CountOpen;
    Vim.VIMMatchAddressBook = CountMatch;
    Vim.VIMEnumerateAddressBookEntries = CountEnumerate;
    Vim.VIMGetABEntryAttributes = CountAttributes;
    Vim.VIMCloseAddressBook = CountClose;
}
