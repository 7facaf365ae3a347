#!/usr/bin/env bash
# The man page and the completion in docs/ are what the tool's option table makes, and the
# completion completes: bash docs_test.sh SOURCE_DIR BUILD_DIR SCRATCH
set -uo pipefail
source_dir=$1 build=$2 scratch=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch" || fail "scratch"
bash "$source_dir/scripts/make-docs.sh" "$build" "$scratch" || fail "make-docs.sh"
for name in apply-filter.1 apply-filter.bash-completion; do
  diff -u "$source_dir/docs/$name" "$scratch/$name" ||
    fail "docs/$name is not what the tool makes: run bash scripts/make-docs.sh"
done
# man-db, where installed, reads the page without a complaint.
if command -v man >/dev/null; then
  man -l "$scratch/apply-filter.1" 2>&1 >/dev/null | grep . && fail "man reports problems in the page"
fi

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  (
    source "$scratch/apply-filter.bash-completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _apply_filter
    [ "${#COMPREPLY[@]}" -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
}
[ "$(complete_words apply-filter sel)" = "select " ] || fail "command: $(complete_words apply-filter sel)"
[ "$(complete_words apply-filter select --q)" = "--quality --quiet " ] || fail "select --q: $(complete_words apply-filter select --q)"
[ "$(complete_words apply-filter list --q)" = "" ] || fail "list takes no --quiet: $(complete_words apply-filter list --q)"
mkdir -p "$scratch/pics" && touch "$scratch/pics/photo.png"
cd "$scratch"
[ "$(complete_words apply-filter run --out pics/ph)" = "pics/photo.png " ] || fail "a value: $(complete_words apply-filter run --out pics/ph)"
echo "docs checks passed"
