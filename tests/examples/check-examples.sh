#!/usr/bin/env bash
# The examples of apps/examples as an application developer builds them: from the installed
# package alone, with the toolchain file the README names, each its own CMake project; the
# runtime files land beside each program, which then runs under Wine on the sample filters (and,
# with the 32-bit worker at hand, on the 32-bit ones). The package's imported targets and list of
# runtime files are checked, and the C example is also built without CMake, through the
# pkg-config file. Prints "examples checks passed" at its end; fails at the first check that does
# not hold.
#   bash check-examples.sh BUILD_DIR SOURCE_DIR WINE64 WORK_DIR PLUGIN_DIR [PLUGIN_DIR_32]
set -uo pipefail
build=$1 source=$2 wine=$3 work=$4 plugins=$5 plugins32=${6:-}
fail() { echo "FAILED: $*" >&2; exit 1; }
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
toolchain=$prefix/share/filterhost/plugin-kit/cmake/mingw-w64-x86_64.cmake
[ -f "$toolchain" ] || fail "no toolchain file at $toolchain"
runtime=(filterhost.dll filterhost-worker.exe)
[ -f "$prefix/bin/filterhost-worker32.exe" ] && runtime+=(filterhost-worker32.exe)

# Runs program on folder; its output must list Invert and report both runs.
check_run() {
  local program=$1 folder=$2 bits=$3 output
  output=$("$wine" "$program" "$(windows "$folder")" </dev/null 2>&1 | tr -d '\r')
  local status=${PIPESTATUS[0]}
  echo "$output" | sed 's/^/    /'
  [ "$status" = 0 ] || fail "$program exited with $status"
  grep -Eq "^[0-9]+: Invert \| Sample Filters \| $bits-bit$" <<<"$output" || fail "$program did not list the $bits-bit Invert"
  grep -Eq '^[1-9][0-9]* filters, [0-9]+ files refused$' <<<"$output" || fail "$program did not report its load"
  grep -q '^in process: inverted' <<<"$output" || fail "$program did not invert in process"
  grep -q '^in a worker process: inverted' <<<"$output" || fail "$program did not invert in a worker process"
}

for example in c cpp; do
  cp -r "$source/apps/examples/$example" "$work/$example"
  cmake -S "$work/$example" -B "$work/$example-build" --toolchain "$toolchain" \
        -Dfilterhost_DIR="$prefix/lib/cmake/filterhost" >"$work/$example.log" 2>&1 ||
    fail "configure the $example example: $(tail -5 "$work/$example.log")"
  cmake --build "$work/$example-build" >>"$work/$example.log" 2>&1 ||
    fail "build the $example example: $(tail -20 "$work/$example.log")"
  for file in "${runtime[@]}"; do
    cmp -s "$prefix/bin/$file" "$work/$example-build/$file" || fail "$file is not beside the $example example"
  done
  echo "example-$example on the sample filters:"
  check_run "$work/$example-build/example-$example.exe" "$plugins" 64
  if [ -n "$plugins32" ]; then
    echo "example-$example on the 32-bit sample filters:"
    check_run "$work/$example-build/example-$example.exe" "$plugins32" 32
  fi
done

# What the package names: the workers as imported targets, the runtime files that exist, and the
# DLL among the runtime DLLs that CMake itself finds.
mkdir -p "$work/names"
cat >"$work/names/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(names C)
find_package(filterhost 0.1 REQUIRED)
foreach(target filterhost::filterhost filterhost::worker ${expected_targets})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "no target ${target}")
  endif()
endforeach()
foreach(file ${FILTERHOST_RUNTIME_FILES})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "FILTERHOST_RUNTIME_FILES names ${file}, which is not there")
  endif()
  get_filename_component(name ${file} NAME)
  list(APPEND names ${name})
endforeach()
get_target_property(worker filterhost::worker LOCATION)
get_filename_component(worker ${worker} NAME)
file(WRITE ${CMAKE_BINARY_DIR}/names.txt "${names};${worker}")
add_executable(app app.c)
target_link_libraries(app PRIVATE filterhost::filterhost)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/runtime-dlls.txt CONTENT "$<TARGET_RUNTIME_DLLS:app>")
CMAKE
echo 'int main(void) { return 0; }' >"$work/names/app.c"
expected_targets=""
[ -f "$prefix/bin/filterhost-worker32.exe" ] && expected_targets=filterhost::worker32
cmake -S "$work/names" -B "$work/names-build" --toolchain "$toolchain" -Dfilterhost_DIR="$prefix/lib/cmake/filterhost" \
      -Dexpected_targets="$expected_targets" >"$work/names.log" 2>&1 || fail "the package's names: $(tail -5 "$work/names.log")"
want=$(IFS=';'; echo "${runtime[*]};filterhost-worker.exe")
[ "$(cat "$work/names-build/names.txt")" = "$want" ] ||
  fail "FILTERHOST_RUNTIME_FILES and filterhost::worker give $(cat "$work/names-build/names.txt"), not $want"
[ "$(cat "$work/names-build/runtime-dlls.txt")" = "$prefix/bin/filterhost.dll" ] ||
  fail "TARGET_RUNTIME_DLLS gives $(cat "$work/names-build/runtime-dlls.txt")"

# A missing folder: the example says why, from the library's last error.
output=$("$wine" "$work/c-build/example-c.exe" 'C:\no\such\plugins' </dev/null 2>&1 | tr -d '\r')
grep -qF "cannot load the filters: the plug-in folder 'C:\\no\\such\\plugins' does not exist" <<<"$output" ||
  fail "a missing folder is not reported: $output"

# Without CMake: the compiler flags and the files to copy from the pkg-config file.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
mkdir -p "$work/pkg-config"
read -r -a flags <<<"$(pkg-config --cflags --libs filterhost)" || fail "pkg-config --cflags --libs"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror "$source/apps/examples/c/main.c" "${flags[@]}" \
  -o "$work/pkg-config/example-c.exe" || fail "the C example does not build with pkg-config's flags"
read -r -a files <<<"$(pkg-config --variable=runtime_files filterhost)" || fail "pkg-config --variable=runtime_files"
[ "${#files[@]}" = "${#runtime[@]}" ] || fail "runtime_files names ${#files[@]} files, not ${#runtime[@]}: ${files[*]}"
cp "${files[@]}" "$work/pkg-config/" || fail "runtime_files names files that are not there: ${files[*]}"
echo "example-c built with pkg-config:"
check_run "$work/pkg-config/example-c.exe" "$plugins" 64
echo "examples checks passed"
