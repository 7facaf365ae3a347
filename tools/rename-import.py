#!/usr/bin/env python3
"""Copies a built module and renames one DLL that it imports, as an older module that imports a
runtime no current system ships: the two names must have the same length, and the old one must
be in the file exactly once.

    rename-import.py MODULE COPY OLD-NAME NEW-NAME
"""
import sys


def main(source, target, old, new):
    if len(old) != len(new):
        sys.exit('the names differ in length')
    data = open(source, 'rb').read()
    old_bytes = old.encode('ascii') + b'\0'
    if data.count(old_bytes) != 1:
        sys.exit(source + ': ' + old + ' is not named exactly once')
    open(target, 'wb').write(data.replace(old_bytes, new.encode('ascii') + b'\0'))


if __name__ == '__main__':
    main(*sys.argv[1:5])
