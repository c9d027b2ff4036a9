#include "books/directory_book.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "contracts/vim_api.h"
#include "books/positions.h"
#include "directory/ldap_codec.h"
#include "mail/mail_writer.h"
#include "text/ansi_text.h"
#include "text/case_folding.h"
#include "text/failure_words.h"
#include "text/status_text.h"
#include "text/utf8.h"

namespace vim32 {

namespace {

uint64_t requests = 0;

// Entries read around the one asked for: the plug-in's window.
constexpr uint32_t kWindow = kAddressWindowEntries;

// The most requests that read on a name search the server cut at its own size
// limit: a limit of 500 (slapd's default) or 1000 (Active Directory's) takes
// three or two to reach the 1001 matches of interactive resolution; a server
// that stops after a handful of entries is not asked a thousand times.
constexpr uint32_t kMostCutSearchWindows = 16;

uint32_t DnHash(const std::string& dn) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : dn) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

bool StartsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

VIMPosition MakePosition(const char tag[4], size_t book, uint32_t number, uint32_t check) {
    VIMPosition p{};
    std::memcpy(p.bytes, tag, 4);
    PutLittleEndian(p.bytes + 4, book, 4);
    PutLittleEndian(p.bytes + 8, number, 4);
    PutLittleEndian(p.bytes + 12, check, 4);
    return p;
}

// An entry as the directory gave it, with what the caller is shown of it,
// worked out once when its window is read.
struct Shown {
    std::string dn;
    std::string name;     // UTF-8 as the directory has it
    std::string address;
    std::string sortKey;
    std::string shown;        // the name, or the address where the code page cannot hold the name
    std::string firstLetter;  // the sort key's first character, where the code page holds it
    uint32_t dnHash = 0;
    int64_t recipient = -1;   // its number among the recipients, once given out
    bool wellFormed = false;  // a DN, a name of UTF-8 and a mail address
};

// A result code of the server, or of the VLV response, in a status and the
// words that say what to change.
VIMSTATUS DirectoryAnswer(uint32_t code, const std::string& words, const DirectorySettings& s) {
    switch (code) {
    case 32:  // noSuchObject
        return Fail(kStatusDirectoryFailed,
                    "The base \"" + s.base + "\" does not exist on the server: check ldap.base: " + words);
    case 50:  // insufficientAccessRights
    case 53:  // unwillingToPerform
        if (s.bind == DirectoryBind::Anonymous)
            return Fail(kStatusDirectoryBind,
                        "The directory wants a login: \"bind\": \"simple\" with bindName and passwordFile: " + words);
        return Fail(kStatusDirectoryFailed, "The directory refused the request: " + words);
    case 12:  // unavailableCriticalExtension
        return Fail(kStatusDirectoryCannotBrowse,
                    "The directory does not offer server-side sorting with Virtual List View (controls " +
                        std::string(kSortRequestOid) + " and " + kVlvRequestOid +
                        "): on OpenLDAP load the sssvlv overlay on the database: " + words);
    case 18:  // inappropriateMatching
        return Fail(kStatusDirectoryCannotBrowse,
                    "The directory cannot sort by the book's sort attribute with its ordering rule: name one the "
                    "attribute has (sort.orderingRule, e.g. caseIgnoreOrderingMatch): " + words);
    case 60:  // sortControlMissing
    case 61:  // offsetRangeError
    case 76:  // virtualListViewError
    case 77:
        return Fail(kStatusDirectoryCannotBrowse,
                    "The directory refused the Virtual List View request (result " + std::to_string(code) + "): " + words);
    case 51:  // busy
        return Fail(kStatusDirectoryBusy,
                    "The directory is busy or holds too many sorted lists; close other address books or raise the "
                    "server's limits (OpenLDAP: olcSssVlvMax, olcSssVlvMaxPerConn): " + words);
    case 3:   // timeLimitExceeded
        return Fail(kStatusDirectoryTimedOut,
                    "The directory did not finish in time; raise timeouts.search or the server's time limit: " + words);
    case 4:   // sizeLimitExceeded
    case 11:  // adminLimitExceeded
        return Fail(kStatusDirectoryBusy,
                    "The directory stopped at its size or administrative limit; raise it (Active Directory: index "
                    "the sort attribute for VLV) or narrow the book's filter: " + words);
    default:
        return Fail(kStatusDirectoryFailed, "The directory refused the request: " + words);
    }
}

VIMSTATUS FaultStatus(DirectoryFault fault, const std::string& words) {
    switch (fault) {
    case DirectoryFault::None: return VIM_STATUS_SUCCESS;
    case DirectoryFault::Unreachable: return Fail(kStatusDirectoryUnreachable, "The directory cannot be reached: " + words);
    case DirectoryFault::Timeout: return Fail(kStatusDirectoryTimedOut, "The directory did not answer in time: " + words);
    case DirectoryFault::Tls: return Fail(kStatusDirectoryTls, "No trusted TLS connection to the directory: " + words);
    case DirectoryFault::Bind:
        return Fail(kStatusDirectoryBind,
                    "The directory refuses the bind; check bindName and the password file: " + words);
    case DirectoryFault::SignIn: return Fail(kStatusDirectoryBind, "The directory refuses the bind: " + words);
    case DirectoryFault::Answer: return Fail(kStatusDirectoryFailed, "The directory refused the request: " + words);
    case DirectoryFault::TooMany:
        return Fail(kStatusDirectoryMalformed, "The directory answered something malformed: " + words);
    case DirectoryFault::TooLong: return Fail(kStatusDirectoryTooLong, "The directory's entry is refused: " + words);
    }
    return kStatusDirectoryFailed;
}

class DirectoryView : public BookView {
public:
    DirectoryView(const DirectorySettings& s, size_t number, DirectoryRecipients& recipients,
                  std::unique_ptr<DirectoryConnection> connection)
        : settings_(s), number_(number), recipients_(recipients), connection_(std::move(connection)) {
        sortAttribute_ = s.sortAttribute.empty() ? s.nameAttribute : s.sortAttribute;
        attributes_ = {s.nameAttribute, s.addressAttribute};
        const std::string sort = LowerAttribute(sortAttribute_);
        if (sort != LowerAttribute(s.nameAttribute) && sort != LowerAttribute(s.addressAttribute))
            attributes_.push_back(sortAttribute_);
    }

    VIMSTATUS Step(VIMPosition& position, int64_t skip, bool& delivered, bool& more, ShownEntry& entry) override {
        int64_t current;
        if (!DecodeBookPosition(position, current)) return BadArgument("The position is not one of this address book.");
        delivered = more = false;
        int64_t target;
        if (__builtin_add_overflow(current, skip, &target) || target < 0 || target >= INT32_MAX)
            return VIM_STATUS_SUCCESS;
        VIMSTATUS status = Ensure(static_cast<uint32_t>(target), skip < 0 ? static_cast<uint32_t>(current)
                                                                           : static_cast<uint32_t>(target));
        if (status != VIM_STATUS_SUCCESS) return status;
        if (!InWindow(static_cast<uint32_t>(target))) return VIM_STATUS_SUCCESS;
        delivered = true;
        more = static_cast<uint64_t>(target) + 1 < count_;
        Fill(static_cast<uint32_t>(target), entry);
        position = MakePosition("V32P", number_, static_cast<uint32_t>(target) + 1, Entry(target).dnHash);
        return VIM_STATUS_SUCCESS;
    }

    VIMSTATUS At(const VIMPosition& position, bool withCount, ShownEntry& entry) override {
        if (std::memcmp(position.bytes, "V32M", 4) == 0) {
            uint32_t slot;
            if (!DecodeMatchPosition(position, slot)) return BadArgument("The position is not one of this address book.");
            // A name search gives no count: the first window does (one request, once).
            if (withCount && !countKnown_) {
                VIMSTATUS status = Ensure(0, 0);
                if (status != VIM_STATUS_SUCCESS) return status;
            }
            Shown& s = matches_[slot];
            entry = ShownEntry();
            entry.name = s.shown;
            entry.firstLetter = s.firstLetter;
            entry.count = count_;
            Identify(s, entry);
            return VIM_STATUS_SUCCESS;
        }
        int64_t index;
        if (!DecodeBookPosition(position, index) || index < 0)
            return BadArgument("The position designates no entry of this address book.");
        VIMSTATUS status = Ensure(static_cast<uint32_t>(index), static_cast<uint32_t>(index));
        if (status != VIM_STATUS_SUCCESS) return status;
        if (!InWindow(static_cast<uint32_t>(index)) ||
            Entry(index).dnHash != GetLittleEndian(position.bytes + 12, 4))
            return Fail(kStatusDirectoryChanged,
                        "The directory has changed since this entry was read: another entry stands at its place now. "
                        "Read the address book again.");
        Fill(static_cast<uint32_t>(index), entry);
        return VIM_STATUS_SUCCESS;
    }

    VIMSTATUS Match(uint16_t attribute, const std::string& utf8, bool wholeName, const VIMPosition* after,
                    bool inBookOrder, VIMPosition& found) override {
        if (attribute == VIM_ATTR_FIRST_LETTER && Folded(utf8).size() != 1)
            return BadArgument("Attribute 53 is matched with a text of one character.");
        if (attribute == VIM_ATTR_FIRST_LETTER || inBookOrder) return MatchInOrder(utf8, wholeName, after, found);
        return MatchBySearch(utf8, wholeName, after, found);
    }

private:
    // The sort key's order: a greaterThanOrEqual target gives the first entry
    // at or after the text; the matches follow it.
    VIMSTATUS MatchInOrder(const std::string& utf8, bool wholeName, const VIMPosition* after, VIMPosition& found) {
        int64_t start = -1;
        if (after && !DecodeBookPosition(*after, start)) return BadArgument("The position is not one of this address book.");
        uint32_t candidate;
        if (start < 0) {
            VlvRequest r;
            r.after = kWindow - 1;
            r.byValue = true;
            r.value = utf8;
            uint32_t target;
            VIMSTATUS status = Fetch(r, target);
            if (status != VIM_STATUS_SUCCESS) return status;
            if (target == 0 || target > count_) return VIM_STATUS_NO_MATCH;
            candidate = target - 1;
        } else {
            candidate = static_cast<uint32_t>(start) + 1;
            VIMSTATUS status = Ensure(candidate, candidate);
            if (status != VIM_STATUS_SUCCESS) return status;
        }
        if (!InWindow(candidate)) return VIM_STATUS_NO_MATCH;
        const std::u32string key = Folded(Entry(candidate).sortKey), wanted = Folded(utf8);
        if (wholeName ? key != wanted : !StartsWith(key, wanted)) return VIM_STATUS_NO_MATCH;
        found = MakePosition("V32P", number_, candidate + 1, Entry(candidate).dnHash);
        return VIM_STATUS_SUCCESS;
    }

    // Name resolution: one search over the shown name, surname, given name and
    // address, every typed value escaped; the matches are kept for the calls
    // that continue from them, in the order of their names.
    VIMSTATUS MatchBySearch(const std::string& utf8, bool wholeName, const VIMPosition* after, VIMPosition& found) {
        uint32_t next = 0;
        if (after && std::memcmp(after->bytes, "V32M", 4) == 0) {
            uint32_t slot;
            if (!DecodeMatchPosition(*after, slot)) return BadArgument("The position is not one of this address book.");
            next = slot + 1;
        } else if (after && !IsZero(*after)) {
            return BadArgument("A name search continues from one of its own matches.");
        } else {
            const std::string value = EscapeFilterValue(utf8) + (wholeName ? "" : "*");
            std::string any = "(|";
            for (const std::string& a : {settings_.nameAttribute, std::string("sn"), std::string("givenName"),
                                         settings_.addressAttribute})
                any += "(" + a + "=" + value + ")";
            any += ")";
            const std::string filter = "(&" + settings_.filter + any + ")";
            DirectoryReply reply;
            VIMSTATUS status = Request(filter, {}, settings_.sizeLimit, reply, /*sizeLimitIsDone=*/true);
            if (status != VIM_STATUS_SUCCESS) return status;
            if (reply.resultCode == 4 && !reply.entries.empty() && reply.entries.size() < settings_.sizeLimit) {
                status = ReadOnByPosition(filter, reply);
                if (status != VIM_STATUS_SUCCESS) return status;
            }
            matches_.clear();
            // An entry that cannot be read whole (no DN, a name that is not
            // UTF-8, no mail address) is no match: nothing could be sent to it.
            for (DirectoryEntry& e : reply.entries) {
                Shown shown = FromDirectory(e);
                if (shown.wellFormed && IsMailAddress(shown.address)) matches_.push_back(std::move(shown));
            }
            std::stable_sort(matches_.begin(), matches_.end(), [](const Shown& a, const Shown& b) {
                return CompareFolded(Folded(a.shown), Folded(b.shown)) < 0;
            });
            ++search_;
        }
        if (next >= matches_.size()) return VIM_STATUS_NO_MATCH;
        found = MakePosition("V32M", number_, next + 1, search_);
        return VIM_STATUS_SUCCESS;
    }

    // A name search the server cut at its own size limit (it sent n entries,
    // fewer than sizeLimit, and result 4) is read again as a sorted list over
    // the same filter, window by window of n entries (a server holds each
    // window to its limit, not the whole list) up to sizeLimit, so that the
    // caller sees that more names match than the server sends at once. The
    // matches are then the first ones in the server's sort order.
    //
    // The list is read on a connection of its own, closed after: a server
    // keeps a sorted list until its connection ends (slapd holds a few per
    // connection), and the book's connection keeps room for its own. A
    // directory that does not list this search by position keeps the n
    // entries it gave (and is not asked again); a later window it does not
    // serve (the list changed meanwhile) ends the reading with what has come.
    // A connection that cannot be made or is lost fails the search.
    VIMSTATUS ReadOnByPosition(const std::string& filter, DirectoryReply& cut) {
        if (!listsSearches_) return VIM_STATUS_SUCCESS;
        std::unique_ptr<DirectoryConnection> lister;
        std::string words;
        ++requests;
        DirectoryFault fault = OpenDirectory(settings_, lister, words);
        if (fault != DirectoryFault::None) return FaultStatus(fault, words);
        const uint32_t window = static_cast<uint32_t>(cut.entries.size());
        std::vector<DirectoryEntry> entries;
        std::set<std::string> read;  // a DN twice (the list moved between windows) is one match
        VlvRequest r;
        for (uint32_t n = 0; n < kMostCutSearchWindows && entries.size() < settings_.sizeLimit; ++n) {
            r.offset = 1 + n * window;
            r.after = std::min<uint32_t>(window, settings_.sizeLimit - static_cast<uint32_t>(entries.size())) - 1;
            DirectoryReply reply;
            ++requests;
            fault = lister->Search(filter, attributes_, ListControls(r), r.after + 1, reply, words);
            if (fault != DirectoryFault::None && fault != DirectoryFault::Answer) return FaultStatus(fault, words);
            const ListAnswer answer = ReadListControls(reply);
            if (fault == DirectoryFault::Answer || !answer.Usable()) {
                if (n == 0 && reply.resultCode == 12) listsSearches_ = false;  // unavailableCriticalExtension
                break;
            }
            r.contentCount = answer.vlv.contentCount;
            r.contextId = answer.vlv.contextId;
            for (DirectoryEntry& e : reply.entries)
                if (entries.size() < settings_.sizeLimit && read.insert(e.dn).second) entries.push_back(std::move(e));
            if (reply.entries.empty() || r.offset + window > answer.vlv.contentCount) break;
        }
        if (!entries.empty()) cut.entries = std::move(entries);
        return VIM_STATUS_SUCCESS;
    }

    bool DecodeBookPosition(const VIMPosition& p, int64_t& index) const {
        if (IsZero(p)) {
            index = -1;
            return true;
        }
        if (std::memcmp(p.bytes, "V32P", 4) != 0 || GetLittleEndian(p.bytes + 4, 4) != number_) return false;
        const uint64_t oneBased = GetLittleEndian(p.bytes + 8, 4);
        if (oneBased == 0) return false;
        index = static_cast<int64_t>(oneBased - 1);
        return true;
    }

    bool DecodeMatchPosition(const VIMPosition& p, uint32_t& slot) const {
        if (GetLittleEndian(p.bytes + 4, 4) != number_ || GetLittleEndian(p.bytes + 12, 4) != search_) return false;
        const uint64_t oneBased = GetLittleEndian(p.bytes + 8, 4);
        if (oneBased == 0 || oneBased > matches_.size()) return false;
        slot = static_cast<uint32_t>(oneBased - 1);
        return true;
    }

    bool InWindow(uint32_t index) const {
        return index >= windowFirst_ && index - windowFirst_ < window_.size() && index < count_;
    }
    const Shown& Entry(int64_t index) const { return window_[static_cast<size_t>(index) - windowFirst_]; }

    // Reads the window that holds `index` unless the one kept does. Forward
    // (`from` at or before `index`) the window starts at it. A step back from
    // `from` reads the window that ends at `from` or sooner: a caller walking
    // back entry by entry finds the entries before, and one that steps back a
    // page and reads it forward (the Address Book's page back) finds that
    // whole page, up to the entry it came from, in the same window: one
    // request, not a window back and then another forward.
    VIMSTATUS Ensure(uint32_t index, uint32_t from) {
        if (InWindow(index)) return VIM_STATUS_SUCCESS;
        if (countKnown_ && index >= count_) return VIM_STATUS_SUCCESS;  // past the end: nothing to read
        VlvRequest r;
        r.after = from > index ? std::min(from - index, kWindow - 1) : kWindow - 1;
        r.before = kWindow - 1 - r.after;
        r.offset = index + 1;
        uint32_t target;
        return Fetch(r, target);
    }

    // One VLV request; keeps the window, the count and the context.
    VIMSTATUS Fetch(VlvRequest r, uint32_t& target) {
        // The server maps an offset by its count over ours: send its own.
        r.contentCount = countKnown_ ? static_cast<uint32_t>(count_) : 0;
        if (!connection_) r.contentCount = 0;  // a new connection: the count is asked again
        r.contextId = connection_ ? contextId_ : std::string();
        DirectoryReply reply;
        // The server is held to the window: more entries are never read.
        VIMSTATUS status = Request(settings_.filter, ListControls(r), r.before + r.after + 1, reply, false);
        const ListAnswer answer = ReadListControls(reply);
        const VlvResponse* vlv = answer.hasVlv ? &answer.vlv : nullptr;
        if (vlv) contextId_ = vlv->contextId;
        if (status != VIM_STATUS_SUCCESS) {
            // An offset past a count that shrank: the book ends before it.
            if (reply.resultCode == 76 && vlv && vlv->result == 77 && !r.byValue) {
                count_ = vlv->contentCount;
                countKnown_ = true;
                window_.clear();
                target = 0;
                return VIM_STATUS_SUCCESS;
            }
            return status;
        }
        if (answer.malformed)
            return Fail(kStatusDirectoryMalformed,
                        "The directory answered something malformed: its sort or Virtual List View response control "
                        "cannot be read (a count beyond the protocol's, or bytes that are no such control).");
        // A list the server could not sort is no book: its order is not the
        // one the positions and the type-ahead rely on.
        if (const uint32_t sortResult = answer.sortResult; sortResult != 0) {
            const std::string words = "sort result " + std::to_string(sortResult);
            if (sortResult == 3 || sortResult == 11 || sortResult == 51) return DirectoryAnswer(sortResult, words, settings_);
            return Fail(kStatusDirectoryCannotBrowse,
                        "The directory could not sort the book by its sort attribute (" + words +
                            "): check sort.attribute and sort.orderingRule.");
        }
        if (!vlv)
            return Fail(kStatusDirectoryCannotBrowse,
                        "The directory answered the Virtual List View request without its response control: it does "
                        "not browse by position (on OpenLDAP load the sssvlv overlay).");
        if (vlv->result != 0) return DirectoryAnswer(vlv->result, "VLV result " + std::to_string(vlv->result), settings_);
        count_ = vlv->contentCount;
        countKnown_ = true;
        target = vlv->targetPosition;
        const uint32_t before = target > 0 ? std::min(r.before, target - 1) : 0;
        windowFirst_ = target > 0 ? target - 1 - before : 0;
        window_.clear();
        for (DirectoryEntry& e : reply.entries) {
            // Some servers repeat the last entry at the end: stop at the count.
            if (windowFirst_ + window_.size() >= count_) break;
            window_.push_back(FromDirectory(e));
            // An entry is shown by what can be read of it (its name, else its
            // address, else its DN); one without a readable DN has no place
            // that a position could name.
            if (window_.back().dn.empty() || window_.back().shown.empty()) {
                window_.clear();
                return Fail(kStatusDirectoryMalformed,
                            "The directory answered something malformed: an entry whose DN, name and address cannot be "
                            "read.");
            }
        }
        return VIM_STATUS_SUCCESS;
    }

    // The controls of a sorted list's window: the sort by the book's sort
    // attribute, and the window.
    std::vector<DirectoryControl> ListControls(const VlvRequest& r) const {
        return {{kSortRequestOid, EncodeSortRequest(sortAttribute_, settings_.orderingRule), true},
                {kVlvRequestOid, EncodeVlvRequest(r), true}};
    }

    // What a sorted list's answer says in its response controls.
    struct ListAnswer {
        VlvResponse vlv;
        bool hasVlv = false;
        bool malformed = false;   // a control that cannot be read
        uint32_t sortResult = 0;  // a list the server could not sort: not in the order asked for
        bool Usable() const { return hasVlv && !malformed && sortResult == 0 && vlv.result == 0; }
    };

    static ListAnswer ReadListControls(const DirectoryReply& reply) {
        ListAnswer a;
        for (const DirectoryControl& c : reply.controls) {
            if (c.oid == kVlvResponseOid) {
                if (DecodeVlvResponse(c.value, a.vlv)) a.hasVlv = true;
                else a.malformed = true;
            } else if (c.oid == kSortResponseOid && !DecodeSortResponse(c.value, a.sortResult)) {
                a.malformed = true;
            }
        }
        return a;
    }

    // One request on the book's connection; a connection lost before is
    // opened again first (that counts as the request).
    VIMSTATUS Request(const std::string& filter, const std::vector<DirectoryControl>& controls, uint32_t sizeLimit,
                      DirectoryReply& reply, bool sizeLimitIsDone) {
        ++requests;
        std::string words;
        if (!connection_) {
            // The old context died with the connection; the count is asked again.
            DirectoryFault fault = OpenDirectory(settings_, connection_, words);
            if (fault != DirectoryFault::None) return FaultStatus(fault, words);
            contextId_.clear();
        }
        DirectoryFault fault = connection_->Search(filter, attributes_, controls, sizeLimit, reply, words);
        if (fault == DirectoryFault::None) return VIM_STATUS_SUCCESS;
        if (fault == DirectoryFault::TooMany && sizeLimitIsDone) return VIM_STATUS_SUCCESS;  // the first sizeLimit
        if (fault == DirectoryFault::Answer) {
            if (sizeLimitIsDone && reply.resultCode == 4) return VIM_STATUS_SUCCESS;  // the first matches
            return DirectoryAnswer(static_cast<uint32_t>(reply.resultCode), words, settings_);
        }
        // A connection lost, or one the server may still be flooding (more
        // than asked, a message too large): the next call connects again.
        if (fault == DirectoryFault::Unreachable || fault == DirectoryFault::TooMany || fault == DirectoryFault::TooLong) {
            connection_.reset();
            window_.clear();
        }
        return FaultStatus(fault, words);
    }

    Shown FromDirectory(DirectoryEntry& e) const {
        Shown s;
        s.dn = std::move(e.dn);
        // The sort attribute may be the name's or the address's: copied, not moved.
        s.sortKey = e.values[LowerAttribute(sortAttribute_)];
        s.name = std::move(e.values[LowerAttribute(settings_.nameAttribute)]);
        s.address = std::move(e.values[LowerAttribute(settings_.addressAttribute)]);
        std::string ansi;
        // A value that is not UTF-8 is not the directory's text: left out.
        if (!IsUtf8(s.name)) s.name.clear();
        if (!IsUtf8(s.sortKey)) s.sortKey.clear();
        if (!IsMailAddress(s.address)) s.address.clear();
        s.wellFormed = !s.dn.empty() && !s.name.empty() && !s.address.empty();
        // Shown by its name, else by its address (printable ASCII, which every
        // code page holds), else by its DN where the code page holds it.
        if (!s.name.empty() && Utf8ToAnsi(s.name, ansi)) s.shown = s.name;
        else if (!s.address.empty()) s.shown = s.address;
        else if (IsUtf8(s.dn) && Utf8ToAnsi(s.dn, ansi)) s.shown = s.dn;
        const std::string& key = s.sortKey.empty() ? s.shown : s.sortKey;
        std::string first = key.empty() ? std::string() : key.substr(0, Utf8Length(key, 0));
        if (Utf8ToAnsi(first, ansi)) s.firstLetter = std::move(first);
        s.dnHash = DnHash(s.dn);
        return s;
    }

    void Fill(uint32_t index, ShownEntry& entry) {
        Shown& s = window_[index - windowFirst_];
        entry = ShownEntry();
        entry.name = s.shown;
        entry.firstLetter = s.firstLetter;
        entry.index = index;
        entry.count = count_;
        Identify(s, entry);
    }

    void Identify(Shown& s, ShownEntry& entry) {
        if (s.recipient < 0) s.recipient = recipients_.Add(number_, s.dn, s.name.empty() ? s.address : s.name, s.address);
        EncodeEntryId(entry.id, number_, static_cast<uint64_t>(s.recipient));
    }

    const DirectorySettings& settings_;
    size_t number_;
    DirectoryRecipients& recipients_;
    std::unique_ptr<DirectoryConnection> connection_;
    std::string sortAttribute_;
    std::vector<std::string> attributes_;
    std::vector<Shown> window_;
    uint32_t windowFirst_ = 0;
    uint64_t count_ = 0;
    bool countKnown_ = false;
    std::string contextId_;
    std::vector<Shown> matches_;
    uint32_t search_ = 0;
    bool listsSearches_ = true;  // false once the directory would not list a cut search by position
};

}  // namespace

uint32_t DirectoryRecipients::Add(size_t book, const std::string& dn, const std::string& name,
                                  const std::string& address) {
    auto key = std::make_pair(book, dn);
    auto it = byDn_.find(key);
    if (it != byDn_.end()) {
        recipients_[it->second].second = {name, address};  // as shown last
        return it->second;
    }
    const uint32_t number = static_cast<uint32_t>(recipients_.size());
    recipients_.push_back({book, {name, address}});
    byDn_.emplace(std::move(key), number);
    return number;
}

const DirectoryRecipients::Recipient* DirectoryRecipients::Find(size_t book, uint64_t number) const {
    if (number >= recipients_.size() || recipients_[number].first != book) return nullptr;
    return &recipients_[number].second;
}

VIMSTATUS OpenDirectoryBook(const DirectorySettings& settings, size_t bookNumber, DirectoryRecipients& recipients,
                            std::unique_ptr<BookView>& out) {
    ++requests;
    std::unique_ptr<DirectoryConnection> connection;
    std::string words;
    DirectoryFault fault = OpenDirectory(settings, connection, words);
    if (fault != DirectoryFault::None) return FaultStatus(fault, words);
    out = std::make_unique<DirectoryView>(settings, bookNumber, recipients, std::move(connection));
    return VIM_STATUS_SUCCESS;
}

uint64_t DirectoryRequests() { return requests; }

}  // namespace vim32
