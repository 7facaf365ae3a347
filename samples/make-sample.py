#!/usr/bin/env python3
"""Draws the sample picture that the demo filters: a small landscape (sky, sun, hills, a lake and
a row of colour swatches), written as an 8-bit RGB PNG with the standard library alone.

    python3 samples/make-sample.py samples/landscape.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 480, 320


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def pixel(x, y):
    horizon = 190
    hill = 150 + 25 * math.sin(x / 53.0) + 12 * math.sin(x / 17.0 + 1.3)
    far_hill = 130 + 30 * math.sin(x / 91.0 + 2.0)
    if y >= HEIGHT - 40:  # colour swatches: the primaries, secondaries and greys
        swatches = [(220, 40, 40), (240, 160, 30), (240, 230, 60), (60, 180, 70),
                    (40, 170, 200), (50, 70, 200), (150, 60, 190), (255, 255, 255),
                    (128, 128, 128), (0, 0, 0)]
        return swatches[x * len(swatches) // WIDTH]
    if y >= horizon:  # the lake mirrors the sky, darker, with ripples
        depth = (y - horizon) / (HEIGHT - 40 - horizon)
        ripple = 12 * math.sin(x / 6.0 + y * 1.7)
        base = mix((70, 120, 170), (20, 50, 90), depth)
        return tuple(max(0, min(255, int(c + ripple))) for c in base)
    if y >= hill:
        shade = (y - hill) / max(1.0, horizon - hill)
        return mix((70, 150, 60), (30, 90, 35), shade)
    if y >= far_hill:
        return mix((110, 140, 150), (90, 120, 120), (y - far_hill) / 60.0)
    sun = math.hypot(x - 360, y - 70)
    if sun < 30:
        return (255, 240, 180)
    sky = mix((30, 90, 190), (250, 190, 140), y / horizon)
    glow = max(0.0, 1.0 - sun / 140.0)
    return mix(sky, (255, 220, 160), glow * 0.6)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "landscape.png"
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            row.extend(pixel(x, y))
        rows.append(row)
    with open(out, "wb") as f:
        f.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
