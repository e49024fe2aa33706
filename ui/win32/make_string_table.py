#!/usr/bin/env python3
"""Writes the program's STRINGTABLE resources (English and Simplified Chinese) from the
user-interface string table of the core, so that the texts exist in one place only.

usage: make_string_table.py <string_table.h> <string_table.cpp> <output.rc>
"""
import re
import sys

ENTRY = re.compile(r'\{\s*ids::(\w+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', re.S)
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
NUMBER = re.compile(r'constexpr int (IDS_\w+) = (\d+);')
ESCAPES = {"n": b"\n", "t": b"\t", "\\": b"\\", '"': b'"', "'": b"'"}


def c_text(literals):
    """The bytes of adjacent C string literals (the escapes the table uses), as text."""
    data = bytearray()
    for body in LITERAL.findall(literals):
        i = 0
        raw = body.encode("utf-8")
        while i < len(raw):
            c = raw[i:i + 1]
            if c != b"\\":
                data += c
                i += 1
            elif raw[i + 1:i + 2] == b"x":
                j = i + 2
                while j < len(raw) and raw[j:j + 1] in b"0123456789abcdefABCDEF" and j < i + 4:
                    j += 1
                data.append(int(raw[i + 2:j], 16))
                i = j
            else:
                data += ESCAPES[raw[i + 1:i + 2].decode()]
                i += 2
    return data.decode("utf-8")


def rc_literal(text):
    return '"' + text.replace('"', '""').replace("\n", "\\n") + '"'


def main(header, source, output):
    numbers = dict((name, int(value)) for name, value in NUMBER.findall(open(header, encoding="utf-8").read()))
    entries = []
    for name, english, chinese in ENTRY.findall(open(source, encoding="utf-8").read()):
        if name not in numbers:
            sys.exit(f"make_string_table: {name} has no number in {header}")
        entries.append((numbers[name], c_text(english), c_text(chinese)))
    if not entries:
        sys.exit(f"make_string_table: no entries found in {source}")
    entries.sort()
    lines = ["// Generated from the core's string table: edit ui/core/string_table.cpp, not this file.",
             "#pragma code_page(65001)", ""]
    for language, sublanguage, column in (("LANG_ENGLISH", "SUBLANG_ENGLISH_US", 1),
                                          ("LANG_CHINESE", "SUBLANG_CHINESE_SIMPLIFIED", 2)):
        lines += [f"LANGUAGE {language}, {sublanguage}", "STRINGTABLE", "BEGIN"]
        lines += [f"  {entry[0]}, {rc_literal(entry[column])}" for entry in entries]
        lines += ["END", ""]
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
