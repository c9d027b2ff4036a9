#include "recipients/name_text.h"

#include <cstring>

void FormatWithName(char* out, size_t outSize, const char* format, const char* name) {
    if (!out || outSize == 0) return;
    if (!name) name = "";
    size_t length = 0;
    auto put = [&](const char* text, size_t count) {
        const size_t room = outSize - 1 - length;
        if (count > room) count = room;
        std::memcpy(out + length, text, count);
        length += count;
    };
    for (const char* p = format ? format : ""; *p && length < outSize - 1; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            put(name, std::strlen(name));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            ++p;
        } else {
            put(p, 1);
        }
    }
    out[length] = '\0';
}
