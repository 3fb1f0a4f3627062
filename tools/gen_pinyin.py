#!/usr/bin/env python3
"""Writes src/database/pinyin_table.cpp: the pinyin initials of U+4E00..U+9FA5.

Reads Unihan_Readings.txt from Debian's unicode-data package (plain, .bz2, .gz or inside
Unihan.zip under /usr/share/unicode/, or the file named on the command line). Each
ideograph gets up to three distinct lower-case initials of its readings, first reading
first, padded with blanks: kMandarin, or for an ideograph without it the first of
kHanyuPinyin, kXHC1983, kHanyuPinlu that it has. Python 3 standard library only.

Usage: tools/gen_pinyin.py [Unihan_Readings.txt|Unihan.zip|""] [output.cpp]
(an empty first argument searches the usual places)
"""
import bz2
import gzip
import io
import os
import sys
import unicodedata
import zipfile

FIRST, LAST = 0x4E00, 0x9FA5
WIDTH = 3
SOURCES = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kHanyuPinlu")
SEARCH_DIRS = ("/usr/share/unicode", "/usr/share/unicode-data", "/usr/share/unicode/unihan")
PER_LINE = 32  # ideographs per source line of the table


def open_readings(path):
    """Text stream of Unihan_Readings.txt from a plain, compressed or zipped file."""
    if path.endswith(".zip"):
        zf = zipfile.ZipFile(path)
        return io.TextIOWrapper(zf.open("Unihan_Readings.txt"), encoding="utf-8")
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    if path.endswith(".gz"):
        return gzip.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def find_readings():
    names = ("Unihan_Readings.txt", "Unihan_Readings.txt.bz2", "Unihan_Readings.txt.gz", "Unihan.zip")
    for d in SEARCH_DIRS:
        for n in names:
            p = os.path.join(d, n)
            if os.path.exists(p):
                return p
    sys.exit("Unihan_Readings not found under " + ", ".join(SEARCH_DIRS) + " (install unicode-data)")


def readings_of(field, value):
    """The readings of one Unihan field, in the order the field gives them."""
    out = []
    for item in value.split():
        if field in ("kHanyuPinyin", "kXHC1983"):
            # "10002.050:dīng,zhēng" (kXHC1983 items carry one reading each)
            item = item.split(":", 1)[-1]
            out.extend(r for r in item.split(",") if r)
        elif field == "kHanyuPinlu":
            out.append(item.split("(", 1)[0])  # "yī(32747)"
        else:
            out.append(item)
    return out


def initial(reading):
    """Lower-case first letter with its tone mark or umlaut stripped (ā→a, ǖ→u)."""
    for ch in unicodedata.normalize("NFD", reading):
        if unicodedata.category(ch) == "Mn":
            continue
        ch = ch.lower()
        if "a" <= ch <= "z":
            return ch
        return ""
    return ""


def build(path):
    fields = {}
    with open_readings(path) as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            cp = int(code[2:], 16)
            if FIRST <= cp <= LAST and field in SOURCES:
                fields.setdefault(cp, {})[field] = value
    entries = []
    missing = []
    for cp in range(FIRST, LAST + 1):
        have = fields.get(cp, {})
        letters = ""
        for field in SOURCES:
            if field in have:
                for r in readings_of(field, have[field]):
                    c = initial(r)
                    if c and c not in letters:
                        letters += c
                break
        if not letters:
            missing.append(cp)
        entries.append(letters[:WIDTH].ljust(WIDTH))
    return "".join(entries), missing


def write(table, missing, out_path, source):
    count = LAST - FIRST + 1
    assert len(table) == count * WIDTH
    lines = [
        "// Pinyin initials of the CJK ideographs U+4E00..U+9FA5, three letters each (generated).",
        "// Made by tools/gen_pinyin.py from the Unicode Han database (%s); do not edit by hand."
        % os.path.basename(source),
        "// Ideographs without a Mandarin reading (%d) are blank." % len(missing),
        "// clang-format off",
        "namespace till {",
        "",
        "extern const char* const kPinyinTable;",
        "extern const int kPinyinTableSize;",
        "",
        "const int kPinyinTableSize = %d;" % len(table),
        "const char* const kPinyinTable =",
    ]
    step = PER_LINE * WIDTH
    for i in range(0, len(table), step):
        lines.append('    "%s"' % table[i:i + step])
    lines[-1] += ";"
    lines += ["", "} // namespace till", "// clang-format on", ""]
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] else find_readings()
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "database", "pinyin_table.cpp")
    table, missing = build(source)
    write(table, missing, out_path, source)
    print("%s: %d ideographs, %d without a reading" % (os.path.normpath(out_path), len(table) // WIDTH, len(missing)))


if __name__ == "__main__":
    main()
