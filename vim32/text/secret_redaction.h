// The one rule by which a text that a server sends is kept out of every status
// text, the call log and the administrator's log when it repeats a secret that
// vim32 holds for that server: a password, a login's base64, a token, a client
// secret, an assertion.
//
// A server may repeat a secret in any form: cut over continuation lines, a NUL,
// a tab or a blank put between its characters, upper-cased, re-encoded as
// Latin-1 or in the caller's ANSI code page. Searching for its bytes finds none
// of these. So both the secret and the server's text are reduced to their
// skeleton, the letters and digits alone, case-folded, and a text whose
// skeleton holds a secret's skeleton is withheld whole (the caller names it by
// what carries no words: the reply's code and enhanced status).
//
// Each text is read two ways, and each secret is looked for in both:
// - as UTF-8, bytes that are not UTF-8 dropped, folded by Unicode's simple
//   case folding (vim32's table): this finds the secret upper-cased in any
//   script, and its Latin-1 and ANSI forms by their ASCII letters and digits;
// - byte by byte, each byte its own character, folded as Latin-1 (and so as
//   the Cyrillic code pages, whose capitals lie 0x20 below as well): this finds
//   the secret's Latin-1 and ANSI forms with their other letters, upper-cased
//   too.
// A character that is not a letter or a digit (punctuation, blanks, controls,
// the format characters, combining marks, the bytes 0x80-0xBF of the byte
// view) is dropped from both sides alike, so none of them can hide a secret.
//
// A secret however short is looked for by its skeleton: a short one withholds
// more texts by chance, which costs only the words of a diagnostic, while a
// reply that does not hold it (the queue id of a delivery, say) is still told.
// A secret with no letter or digit at all has an empty skeleton, which every
// text holds: with such a secret, every text of the server is withheld.
//
// What it cannot see: a secret the server changes beyond case, encoding and
// the characters between (another base64 alignment, a translation, a hash), or
// a secret split over two replies that are quoted separately.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "system/wiped.h"

namespace vim32 {

class SecretGuard {
public:
    SecretGuard() = default;
    SecretGuard(const SecretGuard&) = delete;
    SecretGuard& operator=(const SecretGuard&) = delete;

    // Adds a secret as vim32 holds it (UTF-8, or the bytes of a file as they
    // are); an empty one adds nothing. Its forms are kept as skeletons in
    // memory that is wiped when freed.
    void Add(std::string_view secret);

    // Whether `received`, a server's text as it came, holds any of the secrets.
    bool Reveals(std::string_view received) const;

private:
    using Skeleton = std::basic_string<char32_t, std::char_traits<char32_t>, WipingAllocator<char32_t>>;
    struct Form {
        Skeleton text;
        bool bytes;  // of the byte view; else of the UTF-8 view
    };
    void Keep(Skeleton&& skeleton, bool bytes);

    std::vector<Form> skeletons_;
    bool noWords_ = false;  // a secret of no letter or digit
};

// A server's diagnostic as it may be quoted: the text itself, or nothing when
// it reveals `secret` (one secret, a bind password).
std::string Unrevealing(const std::string& diagnostic, std::string_view secret);

}  // namespace vim32
