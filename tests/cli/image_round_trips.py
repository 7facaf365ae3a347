#!/usr/bin/env python3
"""apply-filter's image files, made and checked with ImageMagick (/usr/bin/convert): 16-bit PNG
and TIFF stay 16-bit, an 8-bit-only filter on a 16-bit image is narrowed and says so, alpha is
filtered or kept as the filter declares (also through a worker process), an orientation-6 JPEG
comes out upright, every input and output format opens with the expected pixels, and --mask
blends as documented.

usage: image_round_trips.py WINE64 APPLY_FILTER_EXE FIXTURES_FOLDER SAMPLE_PLUGINS SCRATCH
Prints "all round trips passed" at its end; any failure exits non-zero.
"""
import os
import shutil
import struct
import subprocess
import sys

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
    except subprocess.CalledProcessError:
        failures.append(f"{path} does not open in ImageMagick")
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

# ---- an orientation-6 JPEG comes out upright ----
# A stored 8 x 4 picture, left half red, right half blue; orientation 6 means it is shown turned a
# quarter clockwise: 4 x 8, red on top, blue at the bottom.
plain = path("plain.jpg")
magick("-size", "16x8", "xc:red", "(", "-size", "16x8", "xc:blue", ")", "+append", "-quality", "95", plain)
data = open(plain, "rb").read()
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + b"\0\0\0\0"
app1 = b"Exif\x00\x00" + tiff
turned = path("turned.jpg")
open(turned, "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])
check(identify(turned, "%[orientation]") == "RightTop", "the fixture JPEG lacks its orientation")
out = path("upright.png")
run("run", "--plugins", win(layouts), "--filter", "Layout Invert", win(turned), "--out", win(out))
check(identify(out, "%w x %h") == "8 x 32", f"upright size {identify(out, '%w x %h')}, not 8 x 32")
upright = pixels(out, "rgb", 8)
top, bottom = upright[:3], upright[-3:]
# Inverted: red becomes cyan (0, 255, 255) on top, blue becomes yellow at the bottom.
check(close(top, [0, 255, 255], 40) and close(bottom, [255, 255, 0], 40), f"not upright: top {top}, bottom {bottom}")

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

if failures:
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1)
print("all round trips passed")
