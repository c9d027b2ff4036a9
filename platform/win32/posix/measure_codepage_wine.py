#!/usr/bin/env python3
"""Measures where Wine maps otherwise than Python's codecs; writes codepage_wine.txt.

Takes the dumps that codepage_tables_test writes under Wine (one per locale,
named codepage-CP-wine.txt), compares each with the tables that
make_codepage_tables.py builds from Python alone, and prints every entry where
Wine differs, in the format make_codepage_tables.py reads:

    measure_codepage_wine.py build/win64/bin/codepage-*-wine.txt > codepage_wine.txt
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_codepage_tables as tables  # noqa: E402


def runs(entries):
    """(key, value) pairs, ascending, as runs of consecutive keys and values."""
    result = []
    for key, value in sorted(entries.items()):
        if result and result[-1][0] + result[-1][2] == key and result[-1][1] + result[-1][2] == value:
            result[-1][2] += 1
        else:
            result.append([key, value, 1])
    return result


def line(kind, page, key, value, count, key_width, value_width):
    fields = [kind] + ([str(page)] if page else []) + [f'{key:0{key_width}X}', f'{value:0{value_width}X}']
    return ' '.join(fields + ([str(count)] if count > 1 else []))


def measure(path):
    page = int(re.search(r'codepage-(\d+)-wine\.txt$', path).group(1))
    leads, single, pairs, encode, _ = tables.page_tables(page, {})
    decode, encoded, lower, upper = {}, {}, {}, {}
    with open(path, encoding='ascii') as f:
        for text in f:
            fields = text.split()
            if fields[0] == 'mb':
                data = bytes.fromhex(fields[1])
                wide = int(fields[3], 16)
                if len(data) == 1 and data[0] not in leads and single[data[0]] != wide:
                    decode[data[0]] = wide
                elif len(data) == 2 and data[1] and pairs[leads.index(data[0])][data[1]] != wide:
                    decode[data[0] << 8 | data[1]] = wide
            elif fields[0] == 'wc':
                unit, value = int(fields[1], 16), int(fields[3], 16)
                if encode[unit] != value:
                    encoded[unit] = value
            elif fields[0] == 'wcase':
                unit = int(fields[1], 16)
                lower[unit], upper[unit] = int(fields[3], 16), int(fields[4], 16)
    return page, decode, encoded, lower, upper


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print('# Where Wine 8.0 maps otherwise than Python\'s codecs and case mappings,')
    print('# measured by measure_codepage_wine.py; read by make_codepage_tables.py.')
    print('# decode CP BYTES WIDE [COUNT] / encode CP WIDE BYTES [COUNT] /')
    print('# lower WIDE WIDE [COUNT] / upper WIDE WIDE [COUNT], hexadecimal.')
    wine_lower = wine_upper = None
    for path in sorted(sys.argv[1:]):
        page, decode, encoded, lower, upper = measure(path)
        print(f'\n# {page}: {len(decode)} decoded and {len(encoded)} encoded otherwise')
        for key, value, count in runs(decode):
            print(line('decode', page, key, value, count, 2 if key < 0x100 else 4, 4))
        for key, value, count in runs(encoded):
            print(line('encode', page, key, value, count, 4, 2 if value < 0x100 else 4))
        wine_lower, wine_upper = lower, upper
    # The case mappings do not depend on the code page: the last dump's.
    python_lower, python_upper = tables.case_tables({})
    for kind, wine, python in (('lower', wine_lower, python_lower), ('upper', wine_upper, python_upper)):
        differences = {}
        for unit in range(1, 0x10000):
            mine = python.get(unit, unit)
            theirs = wine.get(unit, unit)
            if mine != theirs:
                differences[unit] = theirs
        print(f'\n# {kind} case: {len(differences)} units mapped otherwise')
        for key, value, count in runs(differences):
            print(line(kind, None, key, value, count, 4, 4))


if __name__ == '__main__':
    main()
