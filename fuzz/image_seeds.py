"""Seeds of the image_reader target: small TGA files of each storage the decoder knows (plain,
run-length, colour-mapped, grey, 16-bit colour), JPEG starts with an EXIF orientation, and PNG
and BMP headers; and the cut-short and oversized TGAs that once decoded, kept as regressions."""
import struct


def tga(width, height, bits, kind, data, mapped=False, palette=b"", palette_bits=0, ident=b""):
    entries = len(palette) // max(1, (palette_bits + 7) // 8)
    return (struct.pack("<BBBHHBHHHHBB", len(ident), 1 if mapped else 0, kind, 0, entries, palette_bits,
                        0, 0, width, height, bits, 0x20) + ident + palette + data)


def exif_jpeg(orientation):
    tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHII", 0x0112, 3, 1, orientation)
    tiff += b"\0\0\0\0"
    app1 = b"Exif\0\0" + tiff
    frame = struct.pack(">BHHB", 8, 2, 3, 3) + b"\x01\x11\0\x02\x11\0\x03\x11\0"
    return (b"\xFF\xD8" + b"\xFF\xE1" + struct.pack(">H", len(app1) + 2) + app1 +
            b"\xFF\xC0" + struct.pack(">H", len(frame) + 2) + frame + b"\xFF\xD9")


def exif_tiff(big_endian, loop=False):
    """A 1 x 1 RGB TIFF with orientation 6, a make, and EXIF and GPS directories (the EXIF one
    with an interoperability directory); loop: the EXIF directory points back to the first."""
    e = ">" if big_endian else "<"
    first = [(256, 3, 1, 1), (257, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 0), (274, 3, 1, 6),
             (277, 3, 1, 3), (279, 4, 1, 3), (34665, 4, 1, 0), (34853, 4, 1, 0)]
    first_size = 2 + 12 * len(first) + 4
    exif_at = 8 + first_size
    exif_size = 2 + 2 * 12 + 4
    gps_at, interop_at = exif_at + exif_size, exif_at + exif_size + 2 + 12 + 4
    pixels_at = interop_at + 2 + 12 + 4
    values = {273: pixels_at, 34665: 8 if loop else exif_at, 34853: gps_at}

    def directory(entries):
        out = struct.pack(e + "H", len(entries))
        for tag, kind, count, value in entries:
            value = values.get(tag, value) if tag in (273, 34665, 34853) else value
            out += struct.pack(e + "HHI", tag, kind, count)
            out += struct.pack(e + "HH", value, 0) if kind == 3 else struct.pack(e + "I", value)
        return out + bytes(4)
    out = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", 8) + directory(first)
    out += directory([(36864, 7, 4, int.from_bytes(b"0231", "big" if big_endian else "little")),
                      (40965, 4, 1, interop_at)])
    out += directory([(0, 1, 4, 0x02020000 if big_endian else 0x00000202)])
    out += directory([(1, 2, 4, int.from_bytes(b"R98\0", "big" if big_endian else "little"))])
    return out + b"\x10\x20\x30"


def seeds():
    rgb = bytes(range(3 * 3 * 2))
    return {
        "tga-plain-rgb": tga(3, 2, 24, 2, rgb),
        "tga-plain-rgba-ident": tga(2, 2, 32, 2, bytes(range(16)), ident=b"id"),
        "tga-grey": tga(4, 1, 8, 3, b"\x00\x40\x80\xFF"),
        "tga-rgb16": tga(2, 1, 16, 2, b"\x1F\x00\xE0\x03"),
        "tga-rle-rgb": tga(4, 2, 24, 10, b"\x83\x10\x20\x30" + b"\x03" + bytes(range(12))),
        "tga-mapped": tga(2, 2, 8, 1, b"\x00\x01\x01\x00", mapped=True, palette=b"\x00\x00\xFF\xFF\x00\x00",
                          palette_bits=24),
        "tga-mapped-rle": tga(3, 1, 8, 9, b"\x82\x01", mapped=True, palette=b"\x00\x00\xFF\xFF\x00\x00",
                              palette_bits=24),
        "jpeg-exif-6": exif_jpeg(6),
        "jpeg-exif-8": exif_jpeg(8),
        "tiff-exif-little": exif_tiff(False),
        "tiff-exif-big": exif_tiff(True),
        "tiff-exif-loop": exif_tiff(False, loop=True),
        "png-header": b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 5, 4, 8, 2, 0, 0, 0),
        "bmp-header": b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 2, -2, 1, 24, 0, 16,
                                                                                 0, 0, 0, 0) + bytes(16),
    }


def regressions():
    # A header and nothing more: decoded, the output held the tool's heap.
    header_only = tga(64, 64, 24, 2, b"")
    # 118 bytes claiming 26000 x 26000, plain and run-length: gigabytes for nothing.
    huge_plain = tga(26000, 26000, 24, 2, bytes(100))
    huge_rle = tga(26000, 26000, 24, 10, b"\xFF\x01\x02\x03" * 25)
    return {"tga-header-only": header_only, "tga-huge-plain": huge_plain, "tga-huge-rle": huge_rle,
            "tga-rle-cut-mid-packet": tga(4, 2, 24, 10, b"\x83\x10\x20\x30\x03" + bytes(5)),
            "tga-mapped-cut-palette": tga(2, 2, 8, 1, b"", mapped=True, palette=b"\x00\x00\xFF", palette_bits=24)[:-1]}
