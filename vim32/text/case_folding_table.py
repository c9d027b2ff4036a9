#!/usr/bin/python3
"""Writes case_folding_table.h: the simple case folding of every Unicode code
point, from the Unicode data of the Python that runs it (Debian's Python 3.11:
Unicode 14.0). A character folds to its one-character casefold(), else to its
one-character lower(), else to itself (U+0130 stays itself); folding is
applied until nothing changes, so that folded texts fold to themselves.
  /usr/bin/python3 case_folding_table.py > case_folding_table.h"""
import unicodedata


def fold_once(c):
    for form in (chr(c).casefold(), chr(c).lower()):
        if len(form) == 1:
            return ord(form)
    return c


def folds():
    table = {}
    for c in range(0x110000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        f = fold_once(c)
        while fold_once(f) != f:
            f = fold_once(f)
        if f != c:
            table[c] = f
    return table


def ranges(table):
    """Runs of code points that fold by the same distance, every one of them
    (step 1) or every second one (step 2)."""
    items = sorted(table.items())
    out, i = [], 0
    while i < len(items):
        first, distance = items[i][0], items[i][1] - items[i][0]
        best_last, best_step, best_end = first, 1, i
        for step in (1, 2):
            j = i
            while (j + 1 < len(items) and items[j + 1][0] == items[j][0] + step
                   and items[j + 1][1] - items[j + 1][0] == distance):
                j += 1
            if items[j][0] > best_last:
                best_last, best_step, best_end = items[j][0], step, j
        out.append((first, best_last, distance, best_step))
        i = best_end + 1
    return out


def main():
    table = folds()
    runs = ranges(table)
    for c in range(0x110000):
        found = next((c + d for a, b, d, s in runs if a <= c <= b and (c - a) % s == 0), c)
        assert found == table.get(c, c), hex(c)
    print("// Made by case_folding_table.py from the Unicode %s data of Python's" % unicodedata.unidata_version)
    print("// unicodedata; do not edit. Runs of code points, ascending by their first:")
    print("// each code point from `first` to `last`, every `step`-th, folds to itself")
    print("// plus `distance`. %d code points in %d runs." % (len(table), len(runs)))
    print("#pragma once")
    print("#include <cstdint>")
    print()
    print("namespace vim32 {")
    print()
    print("struct CaseFoldRun {")
    print("    char32_t first, last;")
    print("    int32_t distance;")
    print("    uint8_t step;")
    print("};")
    print()
    print("constexpr CaseFoldRun kCaseFoldRuns[] = {")
    for first, last, distance, step in runs:
        print("    {0x%04X, 0x%04X, %d, %d}," % (first, last, distance, step))
    print("};")
    print()
    print("}  // namespace vim32")


if __name__ == "__main__":
    main()
