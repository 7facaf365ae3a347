#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine: the mingw-w64 cross
# compilers, Wine, Xvfb, CMake, googletest sources, clang for the native sanitizer and fuzzing
# builds, clang-format for the check of the code's layout, stb for image files, zlib for
# apply-filter's TIFF output, CLI11 for apply-filter's command line, nlohmann-json for presets,
# the tools for screenshots, the 32-bit compiler and Wine for the 32-bit worker, tmux, script(1)
# and pgrep for the tests of apply-filter on a terminal; for the Python package and its tests:
# pip, numpy, Pillow, Dask's distributed scheduler, tqdm and pytest; pkg-config for the test of
# the library's pkg-config file.
set -euo pipefail

packages=(
  cmake make git python3
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 fonts-wine
  xvfb xauth x11-apps imagemagick
  googletest
  clang-14 libclang-rt-14-dev clang-format
  libstb-dev libcli11-dev nlohmann-json3-dev libz-mingw-w64-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine32:i386
  tmux bsdutils procps
  python3-pip python3-venv python3-setuptools python3-wheel python3-numpy python3-pil python3-distributed python3-dask python3-tqdm
  python3-pytest
  pkgconf
)

# 32-bit Wine comes from the i386 architecture, which a fresh machine does not have yet.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture i386; else dpkg --add-architecture i386; fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q </dev/null
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
