#include "recipients/name_text.h"

#include <cstring>

#include "base/ansi_text.h"

void FormatWithName(char* out, size_t outSize, const char* format, const char* name) {
    if (!out || outSize == 0) return;
    if (!name) name = "";
    CharacterWriter writer(out, outSize);
    for (const char* p = format ? format : ""; *p && !writer.full();) {
        const char* next = NextCharacter(p);
        if (p[0] == '%' && p[1] == 's') {
            writer.Put(name, std::strlen(name));
            next = p + 2;
        } else if (p[0] == '%' && p[1] == '%') {
            writer.Put("%", 1);
            next = p + 2;
        } else {
            writer.Put(p, static_cast<size_t>(next - p));
        }
        p = next;
    }
}
