"""Seeds of the tile geometry target: an image (rows, columns, planes, flags) and requests
(operation byte, then top, left, bottom, right, loPlane, hiPlane as little-endian int16)."""
import struct

IN, OUT, RAW, CHANGED = 0, 1, 2, 3


def image(rows, columns, planes=3, flags=0):
    return bytes([rows, columns, planes, flags])


def req(op, top, left, bottom, right, lo=0, hi=2):
    return bytes([op]) + struct.pack("<6h", top, left, bottom, right, lo, hi)


NOTHING = req(IN, 0, 0, 0, 0, 0, 0) + req(OUT, 0, 0, 0, 0, 0, 0)


def walk(rows, columns, side):
    out = b""
    for top in range(0, rows, side):
        for left in range(0, columns, side):
            out += req(IN, top, left, top + side, left + side) + req(OUT, top, left, top + side, left + side)
    return out


SEEDS = {
    "whole-2x2": image(2, 2) + req(IN, 0, 0, 2, 2) + req(OUT, 0, 0, 2, 2) + NOTHING,
    "one-plane": image(3, 4) + req(IN, 0, 0, 1, 2, 1, 1) + req(OUT, 0, 0, 1, 2, 2, 2) + NOTHING,
    "across-edges": image(10, 10) + req(IN, 8, 8, 12, 12) + req(OUT, -3, -3, 2, 2) + NOTHING,
    "wholly-outside": image(10, 10) + req(IN, 20, 20, 30, 30) + req(OUT, -10, -10, -5, -5) + NOTHING,
    "extremes": image(7, 9) + req(IN, -32768, -32768, 32767, 32767, -5, 300)
                + req(OUT, -32768, -32768, 32767, 32767, -32768, 32767)
                + req(RAW, -32768, -32768, 32767, 32767, 0, 2) + NOTHING,
    "planes-outside": image(5, 5) + req(IN, 0, 0, 5, 5, 3, 5) + req(OUT, 0, 0, 5, 5, -1, 0)
                      + req(OUT, 0, 0, 5, 5, 2, 1) + NOTHING,
    "empty-rects": image(6, 6) + req(IN, 5, 5, 5, 5) + req(OUT, 4, 4, 2, 2) + NOTHING,
    "raw-areas": image(4, 4) + req(RAW, 0, 0, 4, 4) + req(RAW, 0, 0, 5, 4) + req(RAW, -1, 0, 4, 4)
                 + req(RAW, 0, 0, 4, 4, 0, 3) + req(RAW, 0, 0, 4, 4, -1, 1),
    "changed-geometry": image(8, 8) + req(CHANGED, 0, 0, 8, 8) + req(CHANGED + 4, 0, 0, 9, 8)
                        + req(CHANGED + 8, 0, 0, 8, 9) + req(CHANGED + 12, 0, 0, 8, 8),
    "short-copies": image(4, 4, 3, 0x13) + req(IN, 0, 0, 4, 4) + req(OUT, 3, 3, 4, 4),
    "tile-walk": image(16, 16) + walk(16, 16, 5) + NOTHING,
    "no-image": image(0, 0) + req(IN, 0, 0, 1, 1) + req(OUT, 0, 0, 1, 1),
    "no-planes": image(3, 3, 0) + req(IN, 0, 0, 3, 3) + req(OUT, 0, 0, 3, 3),
}
