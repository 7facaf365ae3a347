#!/usr/bin/env python3
# Follows the installed kit's README, "A filter from an empty folder", as an author would, in an
# empty folder: its shell blocks run as they stand (the install prefix, /opt/filterhost, becomes
# the test's), and each other block is written to the file that the paragraph before it names.
# Every module path a shell comment names must exist after that line; the filter must be listed,
# and its output picture must hold four levels in every channel.
# Usage: check-kit-readme.py BUILD_DIR WORK_DIR WINE64
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import zlib

build, work, wine = sys.argv[1:4]
work_dir = pathlib.Path(work)
shutil.rmtree(work_dir, ignore_errors=True)
work_dir.mkdir(parents=True)
prefix = work_dir / "prefix"
subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True, stdout=subprocess.DEVNULL)
readme = prefix / "share/filterhost/plugin-kit/README.md"
if not readme.is_file():
    sys.exit(f"the kit has no README at {readme}")

section = re.search(r"^## A filter from an empty folder\n(.*?)(?=^## |\Z)", readme.read_text(), re.S | re.M)
if not section:
    sys.exit("the kit's README has no section 'A filter from an empty folder'")
# Each block with the paragraph before it.
pieces = re.findall(r"((?:^(?!```)[^\n]*\n)*?)^```(\w*)\n(.*?)^```", section.group(1), re.M | re.S)
script = ["set -e"]
files = []
for paragraph, kind, body in pieces:
    if kind == "sh":
        if "/opt/filterhost" in body:
            body = body.replace("/opt/filterhost", str(prefix))
        for line in body.splitlines():
            script.append(line)
            # A line whose comment names a module: the module must be there now.
            named = re.search(r"#\s*(\S+\.8bf)\s*$", line)
            if named:
                script.append(f'test -f {named.group(1)} || {{ echo "no {named.group(1)}" >&2; exit 1; }}')
        continue
    name = re.findall(r"`([^`]+)`", paragraph.strip().split("\n\n")[-1])
    if not name:
        sys.exit(f"no file name before the {kind} block:\n{paragraph}")
    files.append(name[0])
    script.append(f"cat > {name[0]} <<'KIT_README_EOF'\n{body}KIT_README_EOF")
if files != ["CMakeLists.txt", "posterize.pipl", "Posterize.cpp"]:
    sys.exit(f"the section writes {files}; this check expects CMakeLists.txt, posterize.pipl and Posterize.cpp")

environment = dict(os.environ, FILTERHOST_WINEPREFIX=os.environ["WINEPREFIX"], WINE=wine)
author = work_dir / "author"
author.mkdir()
result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=author, env=environment, stdin=subprocess.DEVNULL,
                        capture_output=True, text=True)
output = result.stdout + result.stderr
print(output, end="")
if result.returncode != 0:
    sys.exit(f"the README's steps failed ({result.returncode})")
if not re.search(r"\n? *0  My Posterize +My Filters +64 ", output):
    sys.exit("apply-filter list did not show My Posterize")


def png_pixels(path):
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path} is not a PNG")
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        sys.exit(f"{path}: {depth}-bit colour type {colour}, interlace {interlace}: not read here")
    raw, stride, rows, previous = zlib.decompress(chunks), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


width, height, channels, rows = png_pixels(author / "my_filter" / "posterized.png")
source_width, source_height, _, _ = png_pixels(prefix / "share/filterhost/plugin-kit/samples/landscape.png")
if (width, height) != (source_width, source_height):
    sys.exit(f"posterized.png is {width} x {height}, the picture {source_width} x {source_height}")
levels = {value for row in rows for x, value in enumerate(row) if channels == 3 or x % 4 != 3}
if not levels <= {0, 85, 170, 255} or len(levels) < 3:
    sys.exit(f"posterized.png holds the levels {sorted(levels)[:12]}, not 0, 85, 170, 255")
print(f"posterized.png: {width} x {height}, levels {sorted(levels)}")
print("kit README checks passed")
