#!/usr/bin/env bash
# The layout's promises, read from the includes: the tool (apps/apply-filter) sees of the source
# tree only the public headers and the platform layer (src/support), which itself includes
# nothing of the library; and what builds natively (every portable/ folder) includes only other
# portable files and the interface's declarations. Prints "layout checks passed" at its end.
#   bash check-layout.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
failures=0
# Prints each include of the files given that the pattern does not allow, as "file: include".
offending() {
  local allowed=$1
  shift
  grep -HoE '^#include "[^"]+"' "$@" | sed 's/#include "\(.*\)"/\1/' | grep -vE ":($allowed)\$"
}
check() {
  local what=$1 allowed=$2
  shift 2
  local found
  found=$(offending "$allowed" "$@")
  if [ -n "$found" ]; then
    echo "FAILED: $what:" >&2
    echo "$found" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  fi
}
shopt -s nullglob globstar
check "the tool includes only the public headers, the platform layer and its own files" \
  'filterhost/[A-Za-z0-9_]+\.h|support/[A-Za-z0-9]+\.h|support/portable/[A-Za-z0-9]+\.h|(portable/)?[A-Za-z0-9]+\.h' \
  apps/apply-filter/**/*.cpp apps/apply-filter/**/*.h
check "the platform layer includes only itself" 'support/(portable/)?[A-Za-z0-9]+\.h' src/support/**/*.cpp src/support/**/*.h
check "a portable file includes only portable files and the interface's declarations" \
  '[a-z]+/portable/[A-Za-z0-9]+\.h|interface/[A-Za-z0-9]+\.h|[A-Za-z0-9]+\.h' src/*/portable/*.cpp src/*/portable/*.h
check "the tool's portable files include only each other" '[A-Za-z0-9]+\.h' apps/apply-filter/portable/*
[ "$failures" = 0 ] || exit 1
echo "layout checks passed"
