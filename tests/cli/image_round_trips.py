#!/usr/bin/env python3
"""apply-filter's image files, made and checked with ImageMagick (/usr/bin/convert): 16-bit PNG
and TIFF stay 16-bit, grey stays grey, an 8-bit-only filter on a 16-bit image is narrowed and
says so, as are 16-bit images written as JPEG or BMP, alpha is filtered or kept as the filter
declares at 8 and 16 bits (also through a worker process), JPEGs come out upright for every EXIF
orientation, --quality reaches the JPEG encoder, every input and output format opens with the
expected pixels, --mask blends as documented, EXIF blocks (upright) and ICC profiles of JPEG,
PNG and TIFF inputs reach JPEG, PNG and TIFF outputs (BMP: the profile), also through folder
batches, hostile EXIF blocks cost no output, TIFFs are turned upright by their orientation, and
TIFFs are written Deflate-compressed unless asked otherwise.

usage: image_round_trips.py WINE64 APPLY_FILTER_EXE FIXTURES_FOLDER SAMPLE_PLUGINS SCRATCH
Prints "all round trips passed" at its end; any failure exits non-zero.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

CONVERT = "/usr/bin/convert"
wine, tool, fixtures, samples, scratch = sys.argv[1:6]
layouts = os.path.join(fixtures, "layouts")
failures = []


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(*arguments, expect=0):
    command = [wine, tool] + list(arguments)
    done = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
    if done.returncode != expect:
        failures.append(f"{arguments}: exit {done.returncode}, stderr {done.stderr.strip()}")
    return done


def magick(*arguments):
    return subprocess.run([CONVERT] + list(arguments), check=True, capture_output=True).stdout


def pixels(path, channels="rgb", depth=16):
    """The file's pixels through ImageMagick, as a list of samples; empty when it does not open."""
    try:
        # Raw samples come in the machine's byte order unless asked: big-endian, as unpacked below;
        # and in the file's row order unless turned as the file's orientation says (TGA's origin).
        raw = magick(path, "-auto-orient", "-depth", str(depth), "-endian", "MSB", f"{channels}:-")
    except subprocess.CalledProcessError as error:
        failures.append(f"{path} does not open in ImageMagick: {error.stderr.decode(errors='replace').strip()}")
        return []
    if depth == 16:
        return list(struct.unpack(f">{len(raw) // 2}H", raw))
    return list(raw)


def identify(path, what):
    return subprocess.run(["/usr/bin/identify", "-format", what, path], capture_output=True,
                          text=True).stdout.strip()


def check(condition, what):
    if not condition:
        failures.append(what)


def path(name):
    return os.path.join(scratch, name)


# The documented conversions (application 0..65535, plug-in 0..32768 or 0..255).
def to_plugin16(v):
    return (v * 32768 + 32767) // 65535


def from_plugin16(p):
    return (min(p, 32768) * 65535 + 16384) // 32768


def invert16(v):  # a 16-bit filter inverts in its own units
    return from_plugin16(32768 - to_plugin16(v))


def invert16_through8(v):  # an 8-bit-only filter: narrowed, inverted, widened back
    return (255 - (v * 255 + 32767) // 65535) * 257


def close(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)

# ---- 16-bit PNG and TIFF stay 16-bit, inverted exactly by a filter that takes 16 bits ----
for extension in ("png", "tif"):
    source = path(f"deep.{extension}")
    magick("-size", "7x5", "gradient:#0000FFFF8000-#FFFF00001234", "-depth", "16", source)
    out = path(f"deep-out.{extension}")
    done = run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(source), "--out", win(out))
    check(identify(out, "%z") == "16", f"{extension}: 16-bit input written with depth {identify(out, '%z')}")
    check("narrowed" not in done.stderr, f"{extension}: a 16-bit filter should not narrow: {done.stderr}")
    check(pixels(out) == [invert16(v) for v in pixels(source)], f"{extension}: 16-bit pixels not exactly inverted")

# ---- an 8-bit-only filter on a 16-bit image: narrowed (said on stderr) and widened back ----
source = path("deep.png")
out = path("narrowed.png")
done = run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
check("takes 8 bits per channel; the 16-bit image is narrowed" in done.stderr, f"no narrowing note: {done.stderr}")
check(identify(out, "%z") == "16", "the narrowed result is not written back at 16 bits")
check(pixels(out) == [invert16_through8(v) for v in pixels(source)], "narrowed pixels differ from the documented conversion")
# In a parallel batch the workers' notes reach stderr too, one an image, in input order.
batch = [path(f"deep-{i}.png") for i in range(5)]
for name in batch:
    shutil.copyfile(source, name)
done = run("run", "--plugins", win(samples), "--filter", "Invert", "--jobs", "3", "--quiet",
           *[win(name) for name in batch], "--out", win(path("narrowed-batch")) + "\\")
notes = [line.split(": filter ")[0] for line in done.stderr.splitlines() if "the 16-bit image is narrowed" in line]
check(notes == ["apply-filter: " + win(name) for name in batch], f"narrowing notes of a parallel batch: {done.stderr}")

# ---- RGBA: alpha filtered by a filter that declares transparency, kept otherwise ----
source = path("alpha.png")
magick("-size", "6x4", "gradient:red-blue", "(", "-size", "6x4", "gradient:white-black", ")",
       "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-depth", "8", source)
before = pixels(source, "rgba", 8)
for filter_name, alpha_filtered in (("Layout Invert", True), ("Layout Invert Opaque", False)):
    out = path(f"alpha-{alpha_filtered}.png")
    run("run", "--plugins", win(layouts), "--filter", filter_name, win(source), "--out", win(out))
    after = pixels(out, "rgba", 8)
    want = []
    for i, v in enumerate(before):
        is_alpha = i % 4 == 3
        want.append(255 - v if (not is_alpha or alpha_filtered) else v)
    check(after == want, f"{filter_name}: alpha {'not inverted' if alpha_filtered else 'not kept'}")

# ---- the same through a worker process (--isolate): 16 bits and filtered alpha as in process ----
for name, filter_name in (("deep.png", "Layout Invert"), ("alpha.png", "Layout Invert")):
    here, there = path(f"here-{name}"), path(f"there-{name}")
    run("run", "--plugins", win(layouts), "--filter", filter_name, win(path(name)), "--out", win(here))
    run("run", "--isolate", "--plugins", win(layouts), "--filter", filter_name, win(path(name)), "--out", win(there))
    channels = "rgba" if name == "alpha.png" else "rgb"
    check(identify(there, "%z") == identify(here, "%z"), f"--isolate {name}: depth {identify(there, '%z')}")
    check(pixels(there, channels) == pixels(here, channels), f"--isolate {name}: pixels differ from a run in process")

# ---- grey stays grey and 16-bit RGBA stays 16-bit RGBA, alpha filtered or kept ----
grey_sources = {8: path("grey8.png"), 16: path("grey16.png")}
for bits, source in grey_sources.items():
    magick("-seed", "7", "-size", "7x5", "plasma:", "-colorspace", "gray", "-depth", str(bits), source)
    out = path(f"grey{bits}-out.png")
    run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(source), "--out", win(out))
    check(identify(out, "%[channels] %z") == f"gray {bits}", f"grey {bits}-bit came out {identify(out, '%[channels] %z')}")
    invert = invert16 if bits == 16 else (lambda v: 255 - v)
    check(pixels(out, "gray", bits) == [invert(v) for v in pixels(source, "gray", bits)],
          f"grey {bits}-bit pixels not exactly inverted")
source = path("alpha16.png")
magick("-seed", "3", "-size", "7x5", "plasma:", "-depth", "16", "(", "-seed", "4", "-size", "7x5", "plasma:",
       "-colorspace", "gray", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-depth", "16",
       "PNG64:" + source)
before = pixels(source, "rgba", 16)
check(len(set(before[3::4])) > 3, "the 16-bit alpha fixture lacks varied alpha")
for filter_name, alpha_filtered in (("Layout Invert", True), ("Layout Invert Opaque", False)):
    out = path(f"alpha16-{alpha_filtered}.png")
    run("run", "--plugins", win(layouts), "--filter", filter_name, win(source), "--out", win(out))
    check(identify(out, "%[channels] %z") == "srgba 16", f"{filter_name}: 16-bit RGBA came out {identify(out, '%[channels] %z')}")
    want = [invert16(v) if (i % 4 != 3 or alpha_filtered) else v for i, v in enumerate(before)]
    check(pixels(out, "rgba", 16) == want, f"{filter_name}: 16-bit alpha {'not inverted' if alpha_filtered else 'not kept'}")

# ---- formats without 16 bits get the documented narrowing, and stderr says so ----
for extension in ("jpg", "bmp"):
    out = path(f"deep-narrowed.{extension}")
    done = run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(path("deep.png")), "--out", win(out),
               "--quality", "100")
    check("written with 8 bits per channel" in done.stderr, f".{extension}: no note of the narrowing: {done.stderr}")
    want = [(invert16(v) * 255 + 32767) // 65535 for v in pixels(path("deep.png"))]
    check(close(pixels(out, "rgb", 8), want, 0 if extension == "bmp" else 3), f".{extension}: narrowed pixels differ")

# ---- JPEG --quality reaches the encoder: a lower quality makes a smaller file ----
sizes = {}
source = path("plasma.png")
magick("-seed", "5", "-size", "64x48", "plasma:", "(", "-size", "64x48", "xc:gray", ")", "-alpha", "off",
       "-compose", "CopyOpacity", "-composite", "-depth", "8", source)
for quality in ("20", "95"):
    out = path(f"quality{quality}.jpg")
    done = run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(source), "--out", win(out),
               "--quality", quality)
    sizes[quality] = os.path.getsize(out) if os.path.exists(out) else 0
    check("keeps no alpha channel" in done.stderr, f"JPEG of an RGBA image: no note of the dropped alpha: {done.stderr}")
check(0 < sizes["20"] < sizes["95"], f"JPEG sizes at quality 20 and 95: {sizes}")


# ---- JPEGs come out upright for every EXIF orientation ----
def with_orientation(jpeg, orientation, big_endian):
    """The JPEG with an APP1 EXIF block whose first IFD holds only the orientation."""
    order = ">" if big_endian else "<"
    tiff = (b"MM\x00*" if big_endian else b"II*\x00") + struct.pack(order + "I", 8) + struct.pack(order + "H", 1)
    tiff += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    app1 = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:]


# A stored 24 x 16 picture of six 8 x 8 blocks, one JPEG block each so that their colours stay
# clean: red, lime, blue over yellow, white, black. Every turn and mirror moves some block.
plain = path("plain.jpg")
magick("(", "-size", "8x8", "xc:red", "xc:lime", "xc:blue", "+append", ")",
       "(", "-size", "8x8", "xc:yellow", "xc:white", "xc:black", "+append", ")", "-append",
       "-sampling-factor", "1x1", "-quality", "100", plain)
data = open(plain, "rb").read()
names = ["", "TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom"]
for orientation in range(1, 9):
    turned = path(f"turned{orientation}.jpg")
    open(turned, "wb").write(with_orientation(data, orientation, big_endian=orientation % 2 == 0))
    check(identify(turned, "%[orientation]") == names[orientation], f"the fixture JPEG lacks orientation {orientation}")
    out = path(f"upright{orientation}.png")
    run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(turned), "--out", win(out))
    want_size = "16 x 24" if orientation >= 5 else "24 x 16"
    check(identify(out, "%w x %h") == want_size, f"orientation {orientation}: size {identify(out, '%w x %h')}")
    # ImageMagick's own turn of the file (pixels() turns it by its orientation), inverted.
    want = [255 - v for v in pixels(turned, "rgb", 8)]
    check(close(pixels(out, "rgb", 8), want, 12), f"orientation {orientation}: not upright")
# Orientation 6 by hand: turned a quarter clockwise, the stored bottom-left block (yellow) is at
# the top left and the top-left one (red) at the top right; inverted, blue and cyan.
upright = pixels(path("upright6.png"), "rgb", 8)
top_left, top_right = upright[:3], upright[15 * 3:16 * 3]
check(close(top_left, [0, 0, 255], 12) and close(top_right, [0, 255, 255], 12),
      f"orientation 6: top left {top_left}, top right {top_right}")

# ---- every input format opens, and every output format opens in ImageMagick ----
reference = path("reference.png")
magick("-size", "9x7", "gradient:#204080-#C0A010", "-depth", "8", reference)
want = [255 - v for v in pixels(reference, "rgb", 8)]
for extension, tolerance in (("png", 0), ("bmp", 0), ("tif", 0), ("tga", 0), ("gif", 48), ("jpg", 24)):
    source = path(f"in.{extension}")
    # ImageMagick writes TGA rows top first whatever origin it records: say top-left.
    magick(reference, "-quality", "97", "-orient", "TopLeft", source)
    out = path(f"in-{extension}.png")
    run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
    got = pixels(out, "rgb", 8)
    expected = [255 - v for v in pixels(source, "rgb", 8)]
    check(close(got, expected, 0 if tolerance == 0 else 2), f"input .{extension}: pixels differ")
    check(close(got, want, tolerance), f"input .{extension}: too far from the reference")
# A TGA whose origin is the bottom left (its first row in the file is the bottom one).
source = path("bottom-up.tga")
magick(reference, "-orient", "BottomLeft", source)
out = path("bottom-up-tga.png")
run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
check(pixels(out, "rgb", 8) == [255 - v for v in pixels(source, "rgb", 8)], "bottom-up TGA: not turned upright")
check(pixels(source, "rgb", 8) != pixels(reference, "rgb", 8), "the bottom-up TGA fixture is not bottom-up")
for extension, tolerance in (("png", 0), ("bmp", 0), ("tif", 0), ("jpg", 24), ("jpeg", 24)):
    out = path(f"out.{extension}")
    run("run", "--plugins", win(samples), "--filter", "Invert", win(reference), "--out", win(out), "--quality", "95")
    check(close(pixels(out, "rgb", 8), want, tolerance), f"output .{extension}: pixels differ")
# BMP keeps alpha.
out = path("alpha.bmp")
run("run", "--plugins", win(layouts), "--filter", "Layout Invert Opaque", win(path("alpha.png")), "--out", win(out))
check(pixels(out, "rgba", 8)[3::4] == pixels(path("alpha.png"), "rgba", 8)[3::4], "BMP output lost its alpha")
# A format the tool does not write is refused before anything runs.
done = run("run", "--plugins", win(samples), "--filter", "Invert", win(reference), "--out", win(path("x.gif")), expect=1)
check("cannot write .gif files" in done.stderr, f"gif output: {done.stderr}")
# JPEG holds at most 65535 pixels a side: a wider input is refused before anything runs.
# Written here: ImageMagick's policy stops at 16384 pixels a side.
def grey_png(width, height, value):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([value]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


wide = path("wide.png")
open(wide, "wb").write(grey_png(65536, 2, 128))
done = run("run", "--plugins", win(samples), "--filter", "Invert", win(wide), "--out", win(path("wide.jpg")), expect=1)
check("JPEG holds at most 65535 a side" in done.stderr, f"wide JPEG output: {done.stderr}")
check(not os.path.exists(path("wide.jpg")) and "Invert:" not in done.stderr, f"wide JPEG: the filter ran: {done.stderr}")

# ---- --mask: 0 keeps, 255 takes the result, values between blend ----
mask = path("mask.png")
magick("-size", "9x7", "gradient:black-white", "-depth", "8", "-colorspace", "gray", mask)
out = path("masked.png")
run("run", "--plugins", win(samples), "--filter", "Invert", win(reference), "--out", win(out), "--mask", win(mask))
m = pixels(mask, "gray", 8)
old = pixels(reference, "rgb", 8)
blended = [((255 - v) * m[i // 3] + v * (255 - m[i // 3]) + 127) // 255 for i, v in enumerate(old)]
check(pixels(out, "rgb", 8) == blended, "masked result differs from (new x m + old x (255 - m) + 127) / 255")
check(min(m) == 0 and max(m) == 255 and len(set(m)) > 3, "the mask fixture lacks partial values")
small = path("small-mask.png")
magick("-size", "3x3", "xc:white", small)
done = run("run", "--plugins", win(samples), "--filter", "Invert", win(reference), "--out", win(path("m2.png")),
           "--mask", win(small), expect=1)
check("the mask is not the size of the image" in done.stderr, f"mask size: {done.stderr}")

# ---- EXIF (its orientation reset to upright) and the ICC profile reach JPEG and PNG outputs ----
def fake_profile(size):
    """An RGB display profile's header with an empty tag table, then filler up to size bytes:
    what PNG readers check of a profile (its size, signature, colour space, tag count)."""
    header = struct.pack(">I4sI4s4s4s12s4s4s", size, b"none", 0x02100000, b"mntr", b"RGB ", b"XYZ ", bytes(12),
                         b"acsp", b"APPL")
    header += bytes(68 - len(header)) + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D)
    header += bytes(128 - len(header)) + struct.pack(">I", 0)
    return header + bytes((i * 7) % 251 for i in range(size - len(header)))


def tiff_with_profile(width, height, icc):
    """An uncompressed 8-bit RGB TIFF with the profile in its tag 34675."""
    pixels_ = bytes((x * 40 + y * 9 + c * 70) % 256 for y in range(height) for x in range(width) for c in range(3))
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, None), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, len(pixels_)),
               (34675, 7, len(icc), None)]
    table = 8 + 2 + 12 * len(entries) + 4
    bits_at, pixels_at = table, table + 6
    icc_at = pixels_at + len(pixels_)
    out = b"II*\x00" + struct.pack("<IH", 8, len(entries))
    for tag, kind, count, value in entries:
        value = {258: bits_at, 273: pixels_at, 34675: icc_at}.get(tag, value)
        out += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 and count == 1
                                                        else struct.pack("<I", value))
    return out + b"\0\0\0\0" + struct.pack("<HHH", 8, 8, 8) + pixels_ + icc


def exif_block(orientation):
    """A little-endian EXIF TIFF structure: the orientation and a camera make."""
    make = b"FilterhostCam\0"
    tiff = b"II*\x00" + struct.pack("<IH", 8, 2)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack("<HHII", 0x010F, 2, len(make), 8 + 2 + 24 + 4)
    return tiff + b"\0\0\0\0" + make


def jpeg_with(jpeg, exif, icc):
    """The JPEG with an APP1 EXIF segment and the profile in APP2 chunks of at most 65519 bytes."""
    segments = b"\xff\xe1" + struct.pack(">H", len(exif) + 8) + b"Exif\x00\x00" + exif
    pieces = [icc[i:i + 65519] for i in range(0, len(icc), 65519)]
    for number, piece in enumerate(pieces, 1):
        body = b"ICC_PROFILE\x00" + bytes([number, len(pieces)]) + piece
        segments += b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body
    return jpeg[:2] + segments + jpeg[2:]


def profile_of(path_):
    done = subprocess.run([CONVERT, path_, "icc:-"], capture_output=True)
    return done.stdout if done.returncode == 0 else b""


for size in (3000, 70000):  # one APP2 segment, and two
    icc = fake_profile(size)
    source = path(f"tagged-{size}.jpg")
    open(source, "wb").write(jpeg_with(data, exif_block(6), icc))
    check(identify(source, "%[EXIF:Orientation]") == "6", "the tagged fixture has no orientation 6")
    for extension in ("jpg", "png"):
        out = path(f"tagged-{size}-out.{extension}")
        run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
        check(identify(out, "%w x %h") == "16 x 24", f"{out}: not turned upright")
        check(identify(out, "%[EXIF:Orientation]") == "1", f"{out}: orientation {identify(out, '%[EXIF:Orientation]')}")
        check(identify(out, "%[EXIF:Make]") == "FilterhostCam", f"{out}: the EXIF block is lost")
        check(profile_of(out) == icc, f"{out}: the ICC profile of {size} bytes is lost or changed")
        verbose = subprocess.run(["/usr/bin/identify", "-verbose", out], capture_output=True, text=True).stdout
        check("Profile-icc: " + str(size) in verbose and "Profile-exif" in verbose,
              f"{out}: identify -verbose lists no profiles")
# From PNG (iCCP, eXIf) and TIFF (its profile tag) inputs, read back as written.
tagged_png = path("tagged-3000-out.png")
out = path("from-png.jpg")
run("run", "--plugins", win(samples), "--filter", "Invert", win(tagged_png), "--out", win(out))
check(profile_of(out) == fake_profile(3000), "a PNG's profile does not reach a JPEG")
check(identify(out, "%[EXIF:Make]") == "FilterhostCam", "a PNG's EXIF does not reach a JPEG")
profiled_tiff = path("profiled.tif")
open(profiled_tiff, "wb").write(tiff_with_profile(5, 3, fake_profile(5000)))
check(profile_of(profiled_tiff) == fake_profile(5000), "ImageMagick does not read the TIFF fixture's profile")
out = path("from-tiff.png")
run("run", "--plugins", win(samples), "--filter", "Invert", win(profiled_tiff), "--out", win(out))
check(profile_of(out) == fake_profile(5000), "a TIFF's profile does not reach a PNG")

# ---- What each output format keeps, read back by ImageMagick: EXIF (upright) and the profile in
# JPEG, PNG and TIFF, the profile alone in BMP; from JPEG (either byte order), PNG and TIFF inputs ----
def described_profile(text):
    """A small display profile that lcms opens: a description and a white point."""
    ascii_ = text.encode() + b"\0"
    desc = b"desc" + bytes(4) + struct.pack(">I", len(ascii_)) + ascii_ + struct.pack(">IIHB", 0, 0, 0, 0) + bytes(67)
    desc += bytes(-len(desc) % 4)
    tags = [(b"desc", desc), (b"wtpt", b"XYZ " + bytes(4) + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D))]
    table, body, at = struct.pack(">I", len(tags)), b"", 128 + 4 + 12 * len(tags)
    for signature, data in tags:
        table += signature + struct.pack(">II", at + len(body), len(data))
        body += data
    header = struct.pack(">I4sI4s4s4s12s4s4s", 128 + len(table) + len(body), b"none", 0x02100000, b"mntr", b"RGB ",
                         b"XYZ ", bytes(12), b"acsp", b"APPL")
    header += bytes(68 - len(header)) + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D)
    return header + bytes(128 - len(header)) + table + body


def camera_exif(orientation, big_endian):
    """An EXIF structure as cameras write it: orientation and make in the first directory, the
    date taken in the EXIF directory it points to."""
    e = ">" if big_endian else "<"
    make, date = b"FilterhostCam\0", b"2024:05:06 07:08:09\0"
    make_at = 8 + 2 + 3 * 12 + 4
    exif_at = make_at + len(make)
    out = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "IH", 8, 3)
    out += struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(e + "HHII", 0x010F, 2, len(make), make_at)
    out += struct.pack(e + "HHII", 34665, 4, 1, exif_at) + bytes(4) + make
    out += struct.pack(e + "H", 2) + struct.pack(e + "HHI", 36864, 7, 4) + b"0231"
    return out + struct.pack(e + "HHII", 36867, 2, len(date), exif_at + 2 + 2 * 12 + 4) + bytes(4) + date


def verbose(path_):
    done = subprocess.run(["/usr/bin/identify", "-verbose", path_], capture_output=True, text=True)
    return done.stdout + done.stderr


def with_tiff_orientation(source, target, orientation):
    """The tool's TIFF with the orientation of its first directory changed."""
    data = bytearray(open(source, "rb").read())
    directory = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, directory)[0]):
        if struct.unpack_from("<H", data, directory + 2 + 12 * i)[0] == 0x0112:
            struct.pack_into("<H", data, directory + 2 + 12 * i + 8, orientation)
    open(target, "wb").write(bytes(data))


described = described_profile("Filterhost Test RGB")
kept_by = {"jpg": ("exif", "icc"), "png": ("exif", "icc"), "tif": ("exif", "icc"), "bmp": ("icc",)}
camera_jpeg = magick("-size", "6x4", "gradient:red-blue", "jpg:-")  # stored 6 x 4, upright 4 x 6 when turned
sources = {}
for big_endian in (False, True):
    name = path(f"camera-{'mm' if big_endian else 'ii'}.jpg")
    open(name, "wb").write(jpeg_with(camera_jpeg, camera_exif(6, big_endian), described))
    sources[name] = "4 x 6"
# The tool's own PNG and TIFF, as other programs' inputs: upright, EXIF orientation 1; and the
# TIFF again with an orientation of 6 in its first directory, which the tool must turn.
run("run", "--plugins", win(samples), "--filter", "Invert", win(path("camera-ii.jpg")), "--out", win(path("camera.png")))
run("run", "--plugins", win(samples), "--filter", "Invert", win(path("camera-ii.jpg")), "--out", win(path("camera.tif")))
sources[path("camera.png")] = sources[path("camera.tif")] = "4 x 6"
with_tiff_orientation(path("camera.tif"), path("camera-turned.tif"), 6)
check("Orientation: RightTop" in verbose(path("camera-turned.tif")), "the turned TIFF fixture has no orientation 6")
sources[path("camera-turned.tif")] = "6 x 4"
for source, upright in sources.items():
    stem = os.path.splitext(source)[0]
    for extension, kept in kept_by.items():
        out = f"{stem}-out.{extension}"
        run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
        said = verbose(out)
        what = f"{os.path.basename(source)} -> {extension}"
        check(identify(out, "%w x %h") == upright, f"{what}: {identify(out, '%w x %h')}, not upright {upright}")
        check(("icc:description: Filterhost Test RGB" in said) == ("icc" in kept), f"{what}: profile description")
        check((profile_of(out) == described) == ("icc" in kept), f"{what}: the profile's bytes")
        check(("exif:DateTimeOriginal: 2024:05:06 07:08:09" in said) == ("exif" in kept), f"{what}: EXIF date taken")
        if "exif" in kept:
            check("Orientation: TopLeft" in said, f"{what}: orientation not reset to upright")
            check("FilterhostCam" in said, f"{what}: the camera's make is lost")
# A BMP with its profile embedded reads back through the imaging component, profile and all.
out = path("from-profiled-bmp.png")
run("run", "--plugins", win(samples), "--filter", "Invert", win(path("camera-ii-out.bmp")), "--out", win(out))
check(profile_of(out) == described, "a BMP's embedded profile does not reach a PNG")
check(pixels(out, depth=8) == [255 - v for v in pixels(path("camera-ii-out.bmp"), depth=8)],
      "a BMP with an embedded profile does not decode as written")
# With alpha too (the header's masks name the alpha byte beside the embedded profile).
translucent = path("translucent.png")
open(path("described.icc"), "wb").write(described)
magick("-size", "4x3", "xc:rgba(255,0,0,0.5)", "-profile", path("described.icc"), translucent)
for step, (source, out) in enumerate(((translucent, path("translucent.bmp")),
                                      (path("translucent.bmp"), path("translucent-back.png")))):
    run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
    check(profile_of(out) == described, f"{out}: the profile is lost beside alpha")
    check(identify(out, "%[pixel:p{0,0}]") == ("srgba(0,255,255,0.501961)", "srgba(255,0,0,0.501961)")[step],
          f"{out}: pixel {identify(out, '%[pixel:p{0,0}]')}")
# The TIFF's turn is the one ImageMagick makes of its orientation.
check(pixels(path("camera-turned-out.png")) == [65535 - v for v in pixels(path("camera-turned.tif"))],
      "a TIFF with orientation 6 is not turned upright as ImageMagick turns it")

# Hostile EXIF blocks cost the output its EXIF at most: directories pointing to themselves, out
# of the block or to an endless entry count, a value past the end.
def exif_pointing(directory_at, extra=b""):
    return b"II*\0" + struct.pack("<IH", 8, 2) + struct.pack("<HHIHH", 0x0112, 3, 1, 3, 0) + \
        struct.pack("<HHII", 34665, 4, 1, directory_at) + bytes(4) + extra


hostile = {
    "loop": exif_pointing(8),
    "outside": exif_pointing(0xFFFFFFF0),
    "endless count": exif_pointing(38, b"\xff\xff" + bytes(12)),
    "value past the end": exif_pointing(38, struct.pack("<HHHII", 1, 36867, 2, 4000, 36) + bytes(4)),
}
for case, exif in hostile.items():
    source = path(f"hostile-{case.replace(' ', '-')}.jpg")
    open(source, "wb").write(jpeg_with(camera_jpeg, exif, described))
    for extension in ("tif", "jpg"):
        out = f"{os.path.splitext(source)[0]}-out.{extension}"
        run("run", "--plugins", win(samples), "--filter", "Invert", win(source), "--out", win(out))
        check(identify(out, "%w x %h") == "6 x 4", f"hostile EXIF ({case}) -> {extension}: not written as 6 x 4")
        check(profile_of(out) == described, f"hostile EXIF ({case}) -> {extension}: the profile is lost")

# A folder batch (in parallel, and one after the other) keeps each input's format and metadata.
batch_inputs = [path("camera-ii.jpg"), path("camera.png"), path("camera.tif")]
for jobs in ("1", "3"):
    folder = path(f"metadata-batch-{jobs}")
    run("run", "--plugins", win(samples), "--filter", "Invert", "--jobs", jobs, *[win(i) for i in batch_inputs],
        "--out", win(folder) + "\\")
    for source in batch_inputs:
        out = os.path.join(folder, os.path.basename(source))
        said = verbose(out)
        check(identify(out, "%m") == {".jpg": "JPEG", ".png": "PNG", ".tif": "TIFF"}[os.path.splitext(source)[1]],
              f"batch of {jobs}: {out} changed format to {identify(out, '%m')}")
        check("exif:DateTimeOriginal: 2024:05:06 07:08:09" in said and "Orientation: TopLeft" in said,
              f"batch of {jobs}: {out} lost its EXIF")
        check(profile_of(out) == described, f"batch of {jobs}: {out} lost its profile")

# ---- TIFF: Deflate by default, uncompressed on request, the same pixels either way ----
deep = path("deep-rgba.png")
magick("-size", "40x30", "gradient:red-blue", "(", "-size", "40x30", "gradient:white-black", ")", "-alpha", "off",
       "-compose", "CopyOpacity", "-composite", "-depth", "16", deep)
for name, options, compression in (("zip.tif", (), "Zip"), ("none.tif", ("--tiff-compression", "none"), "None")):
    out = path(name)
    run("run", "--plugins", win(samples), "--filter", "Invert", win(deep), "--out", win(out), *options)
    check(identify(out, "%C") == compression, f"{name}: compression {identify(out, '%C')}, not {compression}")
    check(identify(out, "%z %A") in ("16 Blend", "16 True"), f"{name}: depth and alpha {identify(out, '%z %A')}")
check(pixels(path("zip.tif"), "rgba") == pixels(path("none.tif"), "rgba") != [], "zip and none TIFFs differ")
run("run", "--plugins", win(samples), "--filter", "Invert", win(deep), "--out", win(path("x.tif")),
    "--tiff-compression", "lzw", expect=2)

if failures:
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1)
print("all round trips passed")
