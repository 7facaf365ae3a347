#!/usr/bin/env python3
"""Gives a built PE module a .NET runtime header (data directory 14), as a mixed-mode module
has: a 72-byte header placed in the unused end of the module's headers, with no flags (not
IL-only), so that the platform loads the module's native code as before.

    add-clr-header.py MODULE
"""
import struct
import sys

HEADER_SIZE = 72


def main(path):
    data = bytearray(open(path, 'rb').read())
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        sys.exit(path + ': not a PE module')
    optional = pe + 24
    magic = struct.unpack_from('<H', data, optional)[0]
    directories = optional + (0x70 if magic == 0x20B else 0x60)
    count = struct.unpack_from('<I', data, directories - 4)[0]
    if count < 15:
        sys.exit(path + ': fewer than 15 data directories')
    size_of_headers = struct.unpack_from('<I', data, optional + 0x3C)[0]
    at = size_of_headers - HEADER_SIZE
    if any(data[at:size_of_headers]):
        sys.exit(path + ': no room for the header')
    # cb, runtime 2.5, metadata (none), flags 0, entry point token 0, the other directories empty.
    struct.pack_into('<IHH', data, at, HEADER_SIZE, 2, 5)
    struct.pack_into('<II', data, directories + 14 * 8, at, HEADER_SIZE)
    open(path, 'wb').write(data)


if __name__ == '__main__':
    main(sys.argv[1])
