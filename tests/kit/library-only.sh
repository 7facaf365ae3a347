#!/usr/bin/env bash
# Builds tests/kit/library-only: filterhost with its options off inside another project.
#   bash library-only.sh SOURCE_DIR WORK_DIR TOOLCHAIN WINE64
set -uo pipefail
source=$1 work=$2 toolchain=$3 wine=$4
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$work"
# Dependencies that are not needed must not be looked for: point them nowhere.
cmake -S "$source/tests/kit/library-only" -B "$work" --toolchain "$toolchain" -DFILTERHOST_SOURCE_DIR="$source" \
      -DFILTERHOST_GOOGLETEST_SOURCE_DIR=/nonexistent -DFILTERHOST_STB_INCLUDE_DIR=/nonexistent \
      -DFILTERHOST_CLI11_INCLUDE_DIR=/nonexistent >"$work.log" 2>&1 || fail "configure: $(tail -5 "$work.log")"
targets=$(cmake --build "$work" --target help | sed 's/^\.\.\. //')
for unwanted in apply-filter sample_invert gtest capi_tests; do
  grep -qx "$unwanted" <<<"$targets" && fail "target $unwanted is part of a library-only build"
done
cmake --build "$work" -j 4 >>"$work.log" 2>&1 || fail "build: $(tail -20 "$work.log")"
dll=$(find "$work" -name filterhost.dll | head -1)
[ -n "$dll" ] || fail "no filterhost.dll"
cp "$dll" "$work/"
version=$("$wine" "$work/consumer.exe" | tr -d '\r') || fail "consumer.exe did not run"
read -r found header <<<"$version"
[ -n "$found" ] && [ "$found" = "$header" ] || fail "versions: $version"
echo "library-only checks passed"
