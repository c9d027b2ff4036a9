// The tables of the code pages the POSIX layer converts, in
// codepage_tables.cpp as make_codepage_tables.py generated it (from Python's
// codecs, set right where Wine maps otherwise by codepage_wine.txt) and as it
// is committed. Internal to the layer.
#pragma once
#include <cstdint>

#include "types.h"

struct CodePageTable {
    UINT id;
    // What a byte sequence without a character decodes to; a lead byte
    // without its trail byte too.
    char16_t defaultWide;
    // The character of each byte alone (for a lead byte: defaultWide).
    const char16_t* single;
    // For each byte: 0 when it is no lead byte, else 1 + the row of `pairs`
    // that holds the characters of its trail bytes. Null for a single-byte
    // code page.
    const uint8_t* leadBlock;
    const char16_t (*pairs)[256];
    // The bytes of each UTF-16 unit: encodeBlocks[encodeIndex[unit >> 8]][unit
    // & 0xFF] is one byte, or lead << 8 | trail. It holds Windows' best-fit
    // bytes too; "?" stands for a unit without any.
    const uint8_t* encodeIndex;
    const uint16_t (*encodeBlocks)[256];

    bool IsLead(unsigned char byte) const { return leadBlock && leadBlock[byte]; }
    char16_t Pair(unsigned char lead, unsigned char trail) const { return pairs[leadBlock[lead] - 1][trail]; }
    uint16_t Encode(char16_t unit) const { return encodeBlocks[encodeIndex[unit >> 8]][unit & 0xFF]; }
    // The character that the bytes `Encode` gave decode to.
    char16_t Decode(uint16_t bytes) const { return bytes > 0xFF ? Pair(bytes >> 8, bytes & 0xFF) : single[bytes]; }
};

// The tables of 932, 936, 949, 950, 1250, 1251 or 1252; null for another.
const CodePageTable* Win32CodePageTable(UINT page);

// The simple case mapping of a UTF-16 unit (the unit itself when it has none),
// as Wine maps it.
char16_t Win32LowerCase(char16_t unit);
char16_t Win32UpperCase(char16_t unit);
