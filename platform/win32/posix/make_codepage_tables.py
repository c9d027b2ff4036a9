#!/usr/bin/env python3
"""Writes the code-page tables of the POSIX layer (codepage_tables.cpp).

The mappings come from Python's codecs (cp932, cp936, cp949, cp950, cp1250,
cp1251, cp1252) and Python's Unicode case mappings; codepage_wine.txt then sets
every entry where Wine 8.0, the layer's reference, maps otherwise (measured with
the dump of tests/platform/codepage_dump.h under Wine in each locale).

    make_codepage_tables.py OUTPUT.cpp codepage_wine.txt

The output is committed as codepage_tables.cpp beside this script; a test of
the suite makes it anew with the machine's Python and compares.
"""
import sys

# The code pages, their lead-byte ranges (as GetCPInfo gives them) and the
# character that a byte sequence without a character decodes to (Wine's
# UniDefaultChar). The default byte of every one of them is "?".
CODE_PAGES = {
    932: ([(0x81, 0x9F), (0xE0, 0xFC)], 0x30FB),
    936: ([(0x81, 0xFE)], 0x003F),
    949: ([(0x81, 0xFE)], 0x003F),
    950: ([(0x81, 0xFE)], 0x003F),
    1250: ([], 0x003F),
    1251: ([], 0x003F),
    1252: ([], 0x003F),
}
DEFAULT_BYTE = 0x3F


def decode_one(codec, data):
    """The one UTF-16 unit that Python decodes `data` to, or None."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 and ord(text) < 0x10000 else None


def encode_one(codec, unit):
    """The bytes of one UTF-16 unit as a number (lead << 8 | trail), or None."""
    if 0xD800 <= unit <= 0xDFFF:
        return None
    try:
        data = chr(unit).encode(codec)
    except UnicodeEncodeError:
        return None
    return data[0] if len(data) == 1 else data[0] << 8 | data[1]


def read_differences(path):
    """{(kind, code page or None): {key: value}} from the differences file.

    Lines: "decode CP BYTES WIDE [COUNT]", "encode CP WIDE BYTES [COUNT]",
    "lower WIDE WIDE [COUNT]", "upper WIDE WIDE [COUNT]" in hexadecimal; COUNT
    consecutive keys map to consecutive values. "#" starts a comment.
    """
    differences = {}
    with open(path, encoding='ascii') as f:
        for number, line in enumerate(f, 1):
            fields = line.split('#', 1)[0].split()
            if not fields:
                continue
            kind = fields[0]
            if kind in ('decode', 'encode') and len(fields) in (4, 5):
                page, rest = int(fields[1]), fields[2:]
            elif kind in ('lower', 'upper') and len(fields) in (3, 4):
                page, rest = None, fields[1:]
            else:
                sys.exit(f'{path}:{number}: cannot read "{line.strip()}"')
            key, value = int(rest[0], 16), int(rest[1], 16)
            count = int(rest[2]) if len(rest) == 3 else 1
            table = differences.setdefault((kind, page), {})
            for i in range(count):
                table[key + i] = value + i
    return differences


def page_tables(page, differences):
    ranges, default_wide = CODE_PAGES[page]
    codec = f'cp{page}'
    leads = [b for b in range(256) if any(lo <= b <= hi for lo, hi in ranges)]
    single, undefined = [], []
    for byte in range(256):
        wide = None if byte in leads else decode_one(codec, bytes([byte]))
        # A byte the codec leaves undefined stands for the code point of its
        # value (and back), as the single-byte code pages of Windows have it.
        if wide is None and byte not in leads:
            undefined.append(byte)
        single.append(default_wide if byte in leads else byte if wide is None else wide)
    pairs = []
    for lead in leads:
        row = []
        for trail in range(256):
            wide = decode_one(codec, bytes([lead, trail])) if trail else None
            row.append(default_wide if wide is None else wide)
        pairs.append(row)
    encode = [encode_one(codec, unit) for unit in range(0x10000)]
    encode = [DEFAULT_BYTE if value is None else value for value in encode]
    for byte in undefined:
        if encode[byte] == DEFAULT_BYTE:
            encode[byte] = byte

    for key, value in differences.get(('decode', page), {}).items():
        if key < 0x100:
            single[key] = value
        else:
            pairs[leads.index(key >> 8)][key & 0xFF] = value
    for key, value in differences.get(('encode', page), {}).items():
        encode[key] = value
    return leads, single, pairs, encode, default_wide


def case_tables(differences):
    lower, upper = {}, {}
    for unit in range(0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        c = chr(unit)
        if len(c.lower()) == 1 and c.lower() != c and ord(c.lower()) < 0x10000:
            lower[unit] = ord(c.lower())
        if len(c.upper()) == 1 and c.upper() != c and ord(c.upper()) < 0x10000:
            upper[unit] = ord(c.upper())
    for table, kind in ((lower, 'lower'), (upper, 'upper')):
        for key, value in differences.get((kind, None), {}).items():
            if key == value:
                table.pop(key, None)
            else:
                table[key] = value
    return lower, upper


def words(values, per_line=12, width=4):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join(f'0x{v:0{width}X}' for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines)


def write_blocks(out, index_name, blocks_name, values):
    """Writes one value per UTF-16 unit (65536 values) as a two-level table: a
    block of 256 values per high byte, blocks that are alike kept once, and
    the index of each high byte's block."""
    blocks, index = [], []
    for high in range(256):
        block = values[high * 256:(high + 1) * 256]
        if block not in blocks:
            blocks.append(block)
        index.append(blocks.index(block))
    out.write(f'const uint8_t {index_name}[256] = {{\n{words(index, 16, 2)}\n}};\n')
    out.write(f'const uint16_t {blocks_name}[][256] = {{\n')
    for block in blocks:
        out.write(f'{{\n{words(block)}\n}},\n')
    out.write('};\n\n')


def write(out, differences):
    out.write('// Generated by make_codepage_tables.py from Python\'s codecs and\n'
              '// codepage_wine.txt; do not edit.\n'
              '#include "codepage_tables.h"\n\nnamespace {\n\n')
    entries = []
    for page in CODE_PAGES:
        leads, single, pairs, encode, default_wide = page_tables(page, differences)
        out.write(f'const char16_t kSingle{page}[256] = {{\n{words(single)}\n}};\n')
        if leads:
            lead_block = [0] * 256
            for i, lead in enumerate(leads):
                lead_block[lead] = i + 1
            out.write(f'const uint8_t kLeadBlock{page}[256] = {{\n{words(lead_block, 16, 2)}\n}};\n')
            out.write(f'const char16_t kPairs{page}[][256] = {{\n')
            for row in pairs:
                out.write(f'{{\n{words(row)}\n}},\n')
            out.write('};\n')
        # The bytes of each UTF-16 unit.
        write_blocks(out, f'kEncodeIndex{page}', f'kEncodeBlocks{page}', encode)
        lead_name = f'kLeadBlock{page}' if leads else 'nullptr'
        pairs_name = f'kPairs{page}' if leads else 'nullptr'
        entries.append(f'    {{{page}, 0x{default_wide:04X}, kSingle{page}, {lead_name}, {pairs_name}, '
                       f'kEncodeIndex{page}, kEncodeBlocks{page}}},')
    out.write('const CodePageTable kTables[] = {\n' + '\n'.join(entries) + '\n};\n\n')

    lower, upper = case_tables(differences)
    for name, table in (('Lower', lower), ('Upper', upper)):
        # The distance from each unit to its other case (most blocks are all 0).
        deltas = [(table.get(unit, unit) - unit + 0x10000) & 0xFFFF for unit in range(0x10000)]
        write_blocks(out, f'k{name}Index', f'k{name}Blocks', deltas)
    out.write('}  // namespace\n\n'
              'const CodePageTable* Win32CodePageTable(UINT page) {\n'
              '    for (const CodePageTable& table : kTables)\n'
              '        if (table.id == page) return &table;\n'
              '    return nullptr;\n'
              '}\n\n'
              'char16_t Win32LowerCase(char16_t unit) {\n'
              '    return char16_t(unit + kLowerBlocks[kLowerIndex[unit >> 8]][unit & 0xFF]);\n'
              '}\n'
              'char16_t Win32UpperCase(char16_t unit) {\n'
              '    return char16_t(unit + kUpperBlocks[kUpperIndex[unit >> 8]][unit & 0xFF]);\n'
              '}\n')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    differences = read_differences(sys.argv[2])
    with open(sys.argv[1], 'w', encoding='ascii') as out:
        write(out, differences)


if __name__ == '__main__':
    main()
