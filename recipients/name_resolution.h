// Parsing the To, Cc and Bcc texts into recipient lists, resolving their names
// against the address books of the open VIM session, and writing the resolved
// names back into a text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "contracts/options_fields.h"
#include "platform/win32/win32.h"
#include "destination/destination.h"
#include "base/result_code.h"
#include "destination/recipient_list.h"
#include "contracts/vim_api.h"

// The longest joined text: what the options record and the Send Mail fields
// take back, so that a text written here is never cut or refused when it is
// read again. The texts are written into the destination's To, Cc and Bcc
// texts (kNamesBufferSize).
constexpr size_t kLongestJoinedText = kFieldLimit[kToField];
static_assert(kFieldLimit[kCcField] == kLongestJoinedText && kFieldLimit[kBccField] == kLongestJoinedText);

// The most candidates that one name offers in the Choose Name dialog, and so
// the most entries read for it. A person scrolls a list of this size; past it
// a longer name is quicker, and each entry more costs two VIM calls and 2.3 KB
// held. The dialog's selection is a 16-bit index, far above this.
constexpr uint32_t kMostCandidates = 1000;
static_assert(kMostCandidates <= INT16_MAX, "every line is one a 16-bit selection can name");

// Splits `text` at semicolons into recipients of `recipientClass`, in the order
// of the text, each name without the spaces around it. `*list` must be empty on
// entry. 0, or 2 for a null text or a failed allocation (the list is then
// empty again and nothing of it is left).
ResultCode ParseRecipients(VIMDestination* owner, const char* text, VIMRecipient** list, uint64_t recipientClass);
// Removes the spaces at the end of `text`; returns the length that remains.
size_t TrimTrailingBlanks(char* text);
// Rebuilds `*current` in the order of `*fresh`, keeping for each name the
// element of the old list with that name (ignoring case), with its entry.
// `*fresh` is emptied; old elements whose names are gone are deleted.
void MergeRecipientLists(VIMRecipient** current, VIMRecipient** fresh);
// The first element of `list` that would carry its joined names past
// kLongestJoinedText characters; null when the whole list fits.
const VIMRecipient* FirstNameBeyondJoinedText(const VIMRecipient* list);
// Writes the names of `list`, separated by "; ", into `text` (a buffer of
// `textSize` bytes) when all of them fit in kLongestJoinedText characters:
// true. A list that does not fit leaves `text` as it was and gives false: a
// text written here never lacks a name of its list, since the text is what is
// stored and read back.
bool JoinRecipientNames(const VIMRecipient* list, char* text, size_t textSize = kNamesBufferSize);
// The same into a text of the destination.
bool JoinRecipientNames(const VIMRecipient* list, TextBuffer& text);
// The refusal of a list whose names do not fit one text: string 1012 with the
// first name that does not fit becomes the owner's error text and, when
// interactive, is shown in a message box owned by `parent`. Returns 5.
ResultCode ReportTooManyNames(VIMDestination* owner, const VIMRecipient* list, int32_t interactive, HWND parent);

// Resolves every element of `*list`, then drops the elements left without an
// entry. The code of the last element that failed, else 0.
ResultCode ResolveRecipientList(VIMDestination* destination, VIMRecipient** list, int32_t interactive, HWND parent);
// Finds the one address-book entry of a recipient's name and keeps a copy of it.
// 0; -1 no match (text stored with SetError); 6 several candidates that could
// not be settled; 2 out of memory; or the code of a failed VIM call.
ResultCode ResolveRecipient(VIMRecipient* recipient, VIMSession session, int32_t interactive, HWND parent);
// The candidates of `name` in every address book that opens, in book order, at
// most kMostCandidates of them: `*more` tells whether further entries match.
ResultCode SearchAddressBooks(VIMDestination* owner, VIMSession session, const char* name, int32_t interactive,
                           VIMRecipientName** candidates, bool* more);
// Appends the entries of one open book that match `name` to `*candidates`
// until they number kMostCandidates; a match beyond that is not read, and sets
// `*more`. Interactive, the entries that begin with the name match and a
// failure of the mail system may be shown; otherwise only the whole name
// matches.
ResultCode MatchAddressBookEntries(VIMDestination* owner, const char* bookName, VIMAddressBook book, const char* name,
                                int32_t interactive, VIMRecipientName** candidates, bool* more);
bool OpenAddressBook(VIMSession session, const char* bookName, VIMAddressBook* book);

// The non-interactive path of an opening with options: parse and resolve To,
// Cc and Bcc, then write the resolved names back into the texts.
ResultCode ResolveOptionRecipients(VIMDestination* destination);
