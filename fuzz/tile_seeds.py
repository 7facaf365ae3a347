"""Seeds of the tile geometry target: an image (rows, columns, planes, flags) and requests
(operation byte, then top, left, bottom, right, loPlane, hiPlane as little-endian int16; in the
32-bit set, flag 0x80, the rectangle as four int32). Flags 0x20 and 0x40 make the image wider
or taller than the int16 range: 32760 + the byte modulo 48 that way, 1 to 3 lines the other."""
import struct

IN, OUT, RAW, CHANGED = 0, 1, 2, 3


def image(rows, columns, planes=3, flags=0):
    return bytes([rows, columns, planes, flags])


def req(op, top, left, bottom, right, lo=0, hi=2):
    return bytes([op]) + struct.pack("<6h", top, left, bottom, right, lo, hi)


WIDE, TALL, LONG = 0x20, 0x40, 0x80


def req32(op, top, left, bottom, right, lo=0, hi=2):
    return bytes([op]) + struct.pack("<4i2h", top, left, bottom, right, lo, hi)


NOTHING32 = req32(IN, 0, 0, 0, 0, 0, 0) + req32(OUT, 0, 0, 0, 0, 0, 0)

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
    # 32-bit requests on a 2 x 32800 image: 64-column tiles across column 32767, the last one
    # past the edge, and a strip of the whole width.
    "long-wide-tiles": image(1, 40, 3, WIDE | LONG)
                       + b"".join(req32(IN, 0, l, 64, l + 64) + req32(OUT, 0, l, 64, l + 64)
                                  for l in (32640, 32704, 32768))
                       + req32(IN, 0, 0, 2, 32800) + req32(OUT, 0, 0, 2, 32800) + NOTHING32,
    # 32-bit strips down a 32800 x 2 image, across row 32767 and past the bottom.
    "long-tall-strips": image(40, 1, 2, TALL | LONG)
                        + b"".join(req32(IN, t, 0, t + 16, 2) + req32(OUT, t, 0, t + 16, 2)
                                   for t in (32752, 32768, 32784))
                        + NOTHING32,
    "long-extremes": image(2, 3, 3, WIDE | LONG)
                     + req32(IN, -2**31, -2**31, 2**31 - 1, 2**31 - 1)
                     + req32(OUT, 2**31 - 1, 2**31 - 1, -2**31, -2**31)
                     + req32(OUT, -100000, 40000, 100000, 2**30) + req32(RAW, -1, 32000, 2, 32800)
                     + NOTHING32,
    "long-small-image": image(9, 7, 3, LONG) + req32(IN, -5, -5, 100000, 100000)
                        + req32(OUT, 2, 3, 4, 5, 1, 1) + NOTHING32,
    # int16 requests on an image the int16 set cannot describe: they reach only the first 32767.
    "short-on-wide": image(0, 10, 1, WIDE) + req(IN, 0, 32700, 1, 32767) + req(OUT, 0, -32768, 1, 32767)
                     + NOTHING,
}
