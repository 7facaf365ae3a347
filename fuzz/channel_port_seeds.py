"""Seeds of the channel ports target: a channel (rows, columns, depth byte: bit 0 for 16 bits) and
records of 69 bytes: an operation (0 read, 1 scaled read, 2 write, 3 sampled tile), the rectangle
as four little-endian int32 (top, left, bottom, right), the scaling's source and destination
rectangles (for a sampled tile, the rate in 16.16 in the first int32), then the memory's rowBits,
colBits, bitOffset and depth as int32."""
import struct

READ, SCALED, WRITE, SAMPLED = 0, 1, 2, 3
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def channel(rows, columns, sixteen=False):
    return bytes([rows, columns, 1 if sixteen else 0])


def op(kind, rect, source=(0, 0, 0, 0), target=(0, 0, 0, 0), memory=(0, 8, 0, 8)):
    return bytes([kind]) + struct.pack("<4i4i4i4i", *rect, *source, *target, *memory)


def packed(width, depth=8):
    return (width * depth, depth, 0, depth)


SEEDS = {
    "full-read": channel(7, 9) + op(READ, (0, 0, 7, 9), memory=packed(9)),
    "full-read-16-into-8": channel(7, 9, True) + op(READ, (0, 0, 7, 9), memory=packed(9)),
    "past-the-edges": channel(5, 5) + op(READ, (-3, -3, 8, 8), memory=packed(11))
                      + op(WRITE, (3, 3, 9, 9), memory=packed(6, 16)),
    "half": channel(11, 13) + op(SCALED, (0, 0, 6, 7), (0, 0, 12, 14), (0, 0, 6, 7), packed(7)),
    "double": channel(3, 4) + op(SCALED, (0, 0, 6, 8), (0, 0, 3, 4), (0, 0, 6, 8), packed(8, 16)),
    "interleaved": channel(4, 4) + op(READ, (0, 0, 4, 4), memory=(4 * 24, 24, 8, 8)),
    "odd-strides": channel(4, 4) + op(READ, (0, 0, 4, 4), memory=(4 * 8 + 4, 8, 0, 8))
                   + op(READ, (0, 0, 4, 4), memory=(32, 12, 0, 8)) + op(READ, (0, 0, 4, 4), memory=(32, 8, 3, 8)),
    "bad-depths": channel(4, 4) + b"".join(op(READ, (0, 0, 4, 4), memory=(128, 32, 0, d)) for d in (0, 1, 7, 24, 32, -8)),
    "outside": channel(4, 4) + op(READ, (4, 0, 8, 4), memory=packed(4)) + op(READ, (-9, -9, -1, -1), memory=packed(8))
               + op(WRITE, (0, 4, 4, 8), memory=packed(4)) + op(READ, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), memory=packed(4)),
    "huge-scalings": channel(6, 6)
                     + op(SCALED, (0, 0, 6, 6), (0, 0, INT_MAX, INT_MAX), (0, 0, 6, 6), packed(6))
                     + op(SCALED, (0, 0, 6, 6), (0, 0, 2**30, 2**30), (0, 0, 1, 1), packed(6))
                     + op(SCALED, (0, 0, 2**20, 2**20), (0, 0, 1, 1), (0, 0, 2**30, 2**30), packed(2**20))
                     + op(SCALED, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), (-5, -5, 3, 3), (INT_MIN, 0, 2**29, 2**29),
                          packed(4)),
    "sampled": channel(9, 10) + op(SAMPLED, (0, 0, 9, 10), (2 << 16, 0, 0, 0)) + op(SAMPLED, (0, 0, 9, 10), (3 << 15, 0, 0, 0))
               + op(SAMPLED, (-5, -5, 40, 40), (1 << 12, 0, 0, 0)) + op(SAMPLED, (0, 0, 9, 10), (INT_MAX, 0, 0, 0))
               + op(SAMPLED, (0, 0, 9, 10), (0, 0, 0, 0)) + op(SAMPLED, (0, 0, 9, 10), (-(1 << 16), 0, 0, 0)),
    "write-then-read": channel(6, 7, True) + op(WRITE, (1, 1, 5, 6), memory=packed(5))
                       + op(READ, (0, 0, 6, 7), memory=packed(7, 16)),
}
