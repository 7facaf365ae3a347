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
