#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is laid out as .clang-format says, so that
# a diff shows what changed rather than how an editor wrapped it. Prints the files that are
# off and the command that lays them out. A check that cannot run fails: no clang-format, a
# style file it cannot read, or clang-format stopping on an error would otherwise pass having
# checked nothing.
# usage: tools/check-format.sh [REPOSITORY]   (the one this script is in by default)
#   CLANG_FORMAT names the program to run (clang-format on PATH by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
tool=${CLANG_FORMAT:-clang-format}
fail() {
  printf 'check-format: %s\n' "$1" >&2
  exit 1
}

command -v "$tool" >/dev/null || fail "no $tool to run (tools/install-deps.sh test installs it)"
[ -f .clang-format ] && [ -r .clang-format ] || fail "no readable .clang-format in $(pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z '*.cpp' '*.h' >"$scratch/files"
mapfile -d '' -t files <"$scratch/files"
[ ${#files[@]} -gt 0 ] || fail "git lists no C++ sources in $(pwd)"
# clang-format answers with one document of replacements a file, in the order the files were
# named; a file is off when its document replaces anything. Files are matched to answers by
# that order, never by reading names back out of clang-format's messages, so any name (a
# colon, a space, a leading dash, a line break) is checked as it is; a batch without one whole
# answer a file stops the check. The style is named outright: a style file clang-format cannot
# parse is then an error rather than a silent fall back to its default layout.
export tool scratch style="file:$(pwd)/.clang-format"
check_batch='
  answers=$(mktemp -p "$scratch")
  "$tool" --output-replacements-xml --style="$style" -- "$@" >"$answers" || exit 1
  mapfile -t replacements < <(awk "
    /^<replacements / { n++; count[n] = 0; if (\$0 !~ /incomplete_format=.false./) broken = 1; next }
    /^<replacement / { count[n]++ }
    END { if (!broken) for (i = 1; i <= n; i++) print count[i] }" "$answers")
  if [ ${#replacements[@]} -ne $# ]; then
    echo "$tool answered for ${#replacements[@]} of $# files, or could not lay one out whole" >&2
    exit 1
  fi
  i=0
  for file; do
    [ "${replacements[i]}" -eq 0 ] || printf "%s\0" "$file"
    i=$((i + 1))
  done'
if ! printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 bash -c "$check_batch" check-format \
  >"$scratch/off" 2>"$scratch/errors"; then
  cat "$scratch/errors" >&2
  fail "$tool could not check every file, so the layout is unchecked"
fi
mapfile -d '' -t off < <(sort -zu "$scratch/off")
if [ ${#off[@]} -gt 0 ]; then
  printf 'check-format: these files are not laid out as .clang-format says:\n'
  printf '  %q\n' "${off[@]}"
  printf 'Lay them out with: clang-format -i --'
  printf ' %q' "${off[@]}"
  printf '\n'
  exit 1
fi
echo "check-format: all ${#files[@]} tracked C++ sources follow .clang-format"
