#!/usr/bin/env python3
"""Writes the resources of a filter module from a readable description.

Input: a description file, in the format below (--help prints it). Output: a resource script
(.rc) and one .bin file per resource beside it, which windres links into the module.

Description, one statement per line, '#' starts a comment, texts in double quotes:

    pipl 16000              # a property list, named by number (or "text" for a text name)
      kind 8BFM             # four-character codes are written as the interface stores them
      vers 4 0              # major, minor
      name "Invert"         # a length byte and the characters
      catg "Colour"
      wx86 "PluginMain"     # zero-terminated entry-point texts
      8664 "PluginMain"
      host 8BIM
      prop prty hex 00000001
    end
    pimi "1" "Old Filter"   # a legacy filter description; code defaults to four spaces
    8bfm "1"                # its companion
    raw PiPL 16001 hex 0000 00000000   # any bytes, for hostile cases

Inside a pipl block, 'language 0x411' sets the resource's language (default 0x409), and a name
or category may say 'codepage 932' to be written in that code page (otherwise: characters
beyond Latin-1 as UTF-8, escapes such as \\xE9 as those bytes).
Hostile variations inside a pipl block: 'list-version N', 'count N' (announced property count),
'truncate N' (keep only the first N bytes), and after any property 'length N' (the announced data
length) or 'vendor CODE'; 'name "x" lenbyte N' writes another length byte; 'wx86 "x" unterminated'.
Inside pimi: 'pimi "1" "Name" code "abcd" truncate N' and 'pimi "1" "Name" unterminated';
'pimi "1" "n" repeat 300' writes the name text 300 times over (names longer than 255 characters).
Numbers name legacy resources too ('pimi 1 "Name"', '8bfm 1'): lookups by text do not find them.
"""
import argparse
import os
import shlex
import struct
import sys


def fourcc(code: str) -> bytes:
    raw = code.encode("latin-1")
    if len(raw) != 4:
        raise ValueError(f"four-character code expected, got {code!r}")
    # Stored as a 32-bit little-endian number whose value is the characters read big-endian.
    return struct.pack("<I", struct.unpack(">I", raw)[0])


def text(value: str, codepage=None) -> bytes:
    # Escapes such as \x80 give raw bytes; other characters beyond Latin-1 are written as UTF-8,
    # or in the code page given ('name "..." codepage 932').
    if codepage is not None:
        return value.encode(f"cp{codepage}")
    try:
        return value.encode("latin-1").decode("unicode_escape").encode("latin-1")
    except UnicodeEncodeError:
        return value.encode("utf-8")


def option(args, word):
    # The number after word in a statement's arguments ('lenbyte 3'), or None.
    return int(args[args.index(word) + 1], 0) if word in args[1:-1] else None


def resource_name(token: str, quoted: bool) -> str:
    # A quoted token is a text name; a bare number is a resource number.
    return f'"{token}"' if quoted else str(int(token, 0))


class PropertyList:
    def __init__(self):
        self.properties = []  # (vendor, key, number, data, announced length or None)
        self.list_version = 0
        self.count = None
        self.truncate = None
        self.language = 0x0409  # the resource's language id; its code page is the name's

    def add(self, key: bytes, data: bytes):
        self.properties.append([fourcc("8BIM"), key, 0, data, None])

    def encode(self) -> bytes:
        count = len(self.properties) if self.count is None else self.count
        out = bytearray(struct.pack("<hii", 1, self.list_version, count))
        for vendor, key, number, data, announced in self.properties:
            length = len(data) if announced is None else announced
            out += vendor + key + struct.pack("<ii", number, length) + data
            out += b"\0" * (-len(data) % 4)
        if self.truncate is not None:
            out = out[: self.truncate]
        return bytes(out)


def split(line: str):
    # Non-posix splitting keeps the quotes, which tell a text name from a resource number.
    tokens, quoted = [], []
    for word in shlex.split(line, comments=True, posix=False):
        quoted.append(word.startswith('"'))
        tokens.append(word[1:-1] if word.startswith('"') else word)
    return tokens, quoted


def parse(path: str):
    resources = []  # (type, name, bytes)
    current = None
    current_name = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            tokens, quoted = split(line)
            if not tokens:
                continue
            try:
                word = tokens[0]
                if current is not None:
                    if word == "end":
                        resources.append(("PiPL", current_name, current.encode(), current.language))
                        current = None
                        continue
                    handle_property(current, tokens)
                    continue
                if word == "pipl":
                    current = PropertyList()
                    current_name = resource_name(tokens[1], quoted[1])
                elif word == "pimi":
                    resources.append(("PiMI", resource_name(tokens[1], quoted[1]), legacy(tokens[2:])))
                elif word == "8bfm":
                    resources.append(("_8BFM", resource_name(tokens[1], quoted[1]), b"\0\0\0\0"))
                elif word == "raw":
                    hexbytes = "".join(tokens[4:]) if tokens[3] == "hex" else None
                    resources.append((tokens[1], resource_name(tokens[2], quoted[2]), bytes.fromhex(hexbytes)))
                else:
                    raise ValueError(f"unknown statement {word!r}")
            except (ValueError, IndexError) as error:
                sys.exit(f"{path}:{number}: {error}")
    if current is not None:
        sys.exit(f"{path}: pipl block without end")
    return resources


def handle_property(plist: PropertyList, tokens):
    key, args = tokens[0], tokens[1:]
    if key == "list-version":
        plist.list_version = int(args[0], 0)
        return
    if key == "count":
        plist.count = int(args[0], 0)
        return
    if key == "truncate":
        plist.truncate = int(args[0], 0)
        return
    if key == "language":
        plist.language = int(args[0], 0)
        return
    if key == "length":
        plist.properties[-1][4] = int(args[0], 0)
        return
    if key == "vendor":
        plist.properties[-1][0] = fourcc(args[0])
        return
    if key in ("kind", "host"):
        plist.add(fourcc(key), fourcc(args[0]))
    elif key == "vers":
        major, minor = int(args[0], 0), int(args[1], 0)
        plist.add(fourcc("vers"), struct.pack("<hh", minor, major))
    elif key in ("name", "catg"):
        value = text(args[0], option(args, "codepage"))
        lenbyte = option(args, "lenbyte")
        plist.add(fourcc(key), bytes([len(value) if lenbyte is None else lenbyte]) + value)
    elif key in ("wx86", "8664"):
        value = text(args[0])
        terminated = not (len(args) >= 2 and args[1] == "unterminated")
        plist.add(fourcc(key), value + (b"\0" if terminated else b""))
    elif key == "prop":
        data = bytes.fromhex("".join(args[2:])) if len(args) > 1 and args[1] == "hex" else b""
        plist.add(fourcc(args[0]), data)
    else:
        raise ValueError(f"unknown property {key!r}")


def legacy(args) -> bytes:
    name = text(args[0])
    code = b"    "
    truncate = None
    terminated = True
    rest = args[1:]
    while rest:
        if rest[0] == "code":
            code = text(rest[1])
            rest = rest[2:]
        elif rest[0] == "truncate":
            truncate = int(rest[1], 0)
            rest = rest[2:]
        elif rest[0] == "repeat":
            name = name * int(rest[1], 0)
            rest = rest[2:]
        elif rest[0] == "unterminated":
            terminated = False
            rest = rest[1:]
        else:
            raise ValueError(f"unknown pimi option {rest[0]!r}")
    if not terminated:
        return b"\0\0" + name
    out = b"\0\0" + name + b"\0" + b"\0" * 11 + code
    return out[:truncate] if truncate is not None else out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("description")
    parser.add_argument("-o", "--output", required=True, help="the .rc file to write")
    options = parser.parse_args()
    resources = parse(options.description)
    folder = os.path.dirname(os.path.abspath(options.output))
    stem = os.path.splitext(os.path.basename(options.output))[0]
    os.makedirs(folder, exist_ok=True)
    lines = ["// Generated by tools/plugin-resources.py; do not edit."]
    for index, (rtype, name, data, *language) in enumerate(resources):
        language = language[0] if language else 0x0409
        binary = f"{stem}_{index}.bin"
        with open(os.path.join(folder, binary), "wb") as f:
            f.write(data)
        # windres joins adjacent string tokens, so a quoted file name followed by a quoted
        # resource name on the next line would become one text. A statement in between (the
        # language windres uses anyway) keeps them apart.
        lines.append(f"LANGUAGE {language & 0x3FF}, {language >> 10}")
        lines.append(f'{name} {rtype} "{binary}"')
    with open(options.output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
