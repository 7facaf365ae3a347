#!/usr/bin/env bash
# The plug-in kit from an installed prefix alone: builds an author's filter and the kit's sample
# templates with the kit's toolchain file, then the installed DLL (through the installed
# apply-filter.exe) lists and runs them, checked pixel by pixel.
#   bash kit_test.sh BUILD_DIR WORK_DIR PROJECT_DIR WINE64 [with-32-bit]
# with-32-bit: the build has the 32-bit compiler and worker, and the 32-bit module must be made
# and run too. Prints "kit checks passed" (and "with the 32-bit module") at its end; fails at
# the first check that does not hold.
set -uo pipefail
build=$1 work=$2 project=$3 wine=$4 require32=${5:-}
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
kit=$prefix/share/filterhost/plugin-kit
for file in FilterhostPluginKit.cmake cmake/FilterPlugin.cmake cmake/mingw-w64-x86_64.cmake \
            cmake/mingw-w64-i686.cmake cmake/MingwToolchain.cmake \
            tools/plugin-resources.py include/interface/FilterRecord.h include/interface/PluginTypes.h \
            include/interface/ChannelPorts.h \
            samples/CMakeLists.txt samples/invert/Invert.cpp samples/common/StripLoop.h \
            samples/posterize/Posterize.cpp samples/posterize/posterize.pipl samples/landscape.png README.md; do
  [ -f "$kit/$file" ] || fail "not in the kit: $file"
done

# The author's project, copied away from this repository.
cp -r "$project" "$work/author"
cmake -S "$work/author" -B "$work/author-build" --toolchain "$kit/cmake/mingw-w64-x86_64.cmake" \
      -DFILTERHOST_PLUGIN_KIT="$kit" >"$work/author.log" 2>&1 || fail "configure: $(tail -5 "$work/author.log")"
cmake --build "$work/author-build" >>"$work/author.log" 2>&1 || fail "build: $(tail -20 "$work/author.log")"
[ -f "$work/author-build/plugins/Swap.8bf" ] || fail "no Swap.8bf"
# The templates, as they are installed.
cp -r "$kit/samples" "$work/samples"
cmake -S "$work/samples" -B "$work/samples-build" --toolchain "$kit/cmake/mingw-w64-x86_64.cmake" \
      -DFILTERHOST_PLUGIN_KIT="$kit" >"$work/samples.log" 2>&1 || fail "configure samples: $(tail -5 "$work/samples.log")"
cmake --build "$work/samples-build" >>"$work/samples.log" 2>&1 || fail "build samples: $(tail -20 "$work/samples.log")"
cp "$work/author-build/plugins/Swap.8bf" "$work/samples-build/plugins/"
# The same sources as a 32-bit module, where the 32-bit compiler and worker are at hand: the
# library runs it in its 32-bit worker.
with32=0
if command -v i686-w64-mingw32-g++-posix >/dev/null && [ -f "$prefix/bin/filterhost-worker32.exe" ]; then
  with32=1
  cmake -S "$work/author" -B "$work/author-build32" --toolchain "$kit/cmake/mingw-w64-i686.cmake" \
        -DFILTERHOST_PLUGIN_KIT="$kit" >"$work/author32.log" 2>&1 || fail "configure 32-bit: $(tail -5 "$work/author32.log")"
  cmake --build "$work/author-build32" >>"$work/author32.log" 2>&1 || fail "build 32-bit: $(tail -20 "$work/author32.log")"
  mkdir -p "$work/plugins32"
  cp "$work/author-build32/plugins/Swap.8bf" "$work/plugins32/Swap32.8bf"
fi
[ "$require32" = with-32-bit ] && [ "$with32" = 0 ] && fail "no 32-bit compiler or no installed 32-bit worker"

windows() { printf 'Z:%s' "$1" | tr / '\\'; }
tool() { "$wine" "$prefix/bin/apply-filter.exe" "$@"; }
listing=$(tool list --plugins "$(windows "$work/samples-build/plugins")" | tr -d '\r') || fail "list"
for name in "Swap Red And Blue" "Invert" "Greyscale" "Sepia" "Colour Balance..." "Posterize"; do
  grep -q "  $name  " <<<"$listing" || fail "list does not show $name: $listing"
done

# A 3 x 2 picture, every pixel different; the filter must swap red and blue in each.
python3 - "$work/in.bmp" <<'PY' || fail "cannot write the input"
import struct, sys
w, h = 3, 2
rows = b"".join(bytes(sum(([(10 * (y * w + x) + c) % 256 for c in (1, 2, 3)] for x in range(w)), [])) + b"\0" * ((4 - w * 3 % 4) % 4) for y in range(h))
header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + rows)
PY
tool run --plugins "$(windows "$work/samples-build/plugins")" --filter "Swap Red And Blue" \
  "$(windows "$work/in.bmp")" --out "$(windows "$work/out.bmp")" >/dev/null || fail "run"
python3 - "$work/in.bmp" "$work/out.bmp" <<'PY' || fail "the output is not the input with red and blue swapped"
import struct, sys
def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    w, h = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    step = bits // 8
    stride = (w * step + 3) & ~3
    return [tuple(data[offset + y * stride + x * step: offset + y * stride + x * step + 3]) for y in range(abs(h)) for x in range(w)]
before, after = pixels(sys.argv[1]), pixels(sys.argv[2])
assert len(before) == 6 and len(after) == 6, (before, after)
# BMP stores blue, green, red: the swap shows as the first and third bytes exchanged.
assert all(a == (b[2], b[1], b[0]) for a, b in zip(after, before)), (before, after)
PY
if [ "$with32" = 1 ]; then
  listing=$(tool list --plugins "$(windows "$work/plugins32")" | tr -d '\r') || fail "list 32-bit"
  grep -q "  Swap Red And Blue  .*  32  " <<<"$listing" || fail "list does not show the 32-bit Swap: $listing"
  tool run --plugins "$(windows "$work/plugins32")" --filter "Swap Red And Blue" \
    "$(windows "$work/in.bmp")" --out "$(windows "$work/out32.bmp")" >/dev/null || fail "run 32-bit"
  cmp -s "$work/out.bmp" "$work/out32.bmp" || fail "the 32-bit module gave another picture than the 64-bit one"
fi
if [ "$with32" = 1 ]; then echo "kit checks passed, with the 32-bit module"; else echo "kit checks passed"; fi
