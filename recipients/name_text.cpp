#include "recipients/name_text.h"

#include <cstring>

#include "plugin/ansi_text.h"

void FormatWithName(char* out, size_t outSize, const char* format, const char* name) {
    if (!out || outSize == 0) return;
    if (!name) name = "";
    size_t length = 0;
    bool full = false;
    // Puts the start of `text` that fits, cut between characters; once a
    // character has not fitted, nothing after it is put.
    auto put = [&](const char* text, size_t count) {
        if (full) return;
        const size_t room = outSize - 1 - length;
        if (count > room) {
            count = CharacterCut(text, room);
            full = true;
        }
        std::memcpy(out + length, text, count);
        length += count;
    };
    for (const char* p = format ? format : ""; *p && !full;) {
        const char* next = NextCharacter(p);
        if (p[0] == '%' && p[1] == 's') {
            put(name, std::strlen(name));
            next = p + 2;
        } else if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            next = p + 2;
        } else {
            put(p, static_cast<size_t>(next - p));
        }
        p = next;
    }
    out[length] = '\0';
}
