#!/usr/bin/env python3
"""Writes a saved filter state for the sample "Colour Balance..." filter with the given shifts, so
that apply-filter --state applies it without its dialog (the demo uses a warm one).

    python3 samples/make-colour-balance-state.py 40 10 -30 samples/warm.state

The file is the host's state blob: little-endian 32-bit numbers, the filter's parameter block
(signature 'CBL1', then the red, green and blue shifts), the module path (not used when the
state is restored: the filter is found by name), the name and the saving host's instance key.
"""
import struct
import sys


def blob(name: str, parameters: bytes, module: str = "ColourBalance.8bf", key: int = 0) -> bytes:
    path = module.encode("latin-1") + b"\0"
    text = name.encode("latin-1") + b"\0"
    body = (struct.pack("<i", len(parameters)) + parameters + struct.pack("<i", len(path)) + path
            + struct.pack("<i", len(text)) + text + struct.pack("<i", key))
    return struct.pack("<i", 4 + len(body)) + body


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    red, green, blue = (int(v) for v in sys.argv[1:4])
    parameters = struct.pack("<Iiii", 0x43424C31, red, green, blue)
    with open(sys.argv[4], "wb") as f:
        f.write(blob("Colour Balance...", parameters))


if __name__ == "__main__":
    main()
