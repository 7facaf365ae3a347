#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the layout (header, DLL, import library, package
# config), builds a small C application against it with find_package(filterhost) and runs it.
# (A cross build re-roots CMAKE_PREFIX_PATH under the toolchain's root, so filterhost_DIR is given.)
# Usage: check-package.sh BUILD_DIR SOURCE_DIR TOOLCHAIN_FILE WINE64 WORK_DIR PLUGIN_DIR
set -euo pipefail
build=$1 source=$2 toolchain=$3 wine=$4 work=$5 plugins=$6
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/filterhost/FilterHost.h include/filterhost/filterhost_c.h bin/filterhost.dll \
            lib/libfilterhost.dll.a lib/cmake/filterhost/filterhostConfig.cmake \
            lib/cmake/filterhost/filterhostConfigVersion.cmake lib/cmake/filterhost/filterhostTargets.cmake; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
cmake -S "$source/tests/capi/package" -B "$work/consumer" --toolchain "$toolchain" \
      -Dfilterhost_DIR="$prefix/lib/cmake/filterhost" >/dev/null
cmake --build "$work/consumer" >/dev/null
cp "$prefix/bin/filterhost.dll" "$work/consumer/"
listing=$("$wine" "$work/consumer/consumer.exe" "$(printf 'Z:%s' "$plugins" | tr / '\\')" | tr -d '\r')
echo "$listing"
grep -qx 'Invert|Sample Filters' <<<"$listing" || { echo "the installed DLL did not list Invert" >&2; exit 1; }
echo "installed package: 0 failed"
