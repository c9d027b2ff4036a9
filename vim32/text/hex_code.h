// A system's status or error code as its documentation writes it
// ("0x80090308"), for the words of a failure.
#pragma once
#include <cstdio>
#include <string>

namespace vim32 {

inline std::string HexCode(unsigned long code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", code);
    return text;
}

}  // namespace vim32
