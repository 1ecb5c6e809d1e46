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
report=$scratch/report
# The style is named outright: a style file clang-format cannot parse is then an error rather
# than a silent fall back to its default layout.
if ! printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 50 "$tool" --dry-run --style="file:$(pwd)/.clang-format" >"$report" 2>&1; then
  cat "$report" >&2
  fail "$tool stopped on an error, so the layout is unchecked"
fi
mapfile -t off < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*/\1/p' "$report" | sort -u)
if [ ${#off[@]} -gt 0 ]; then
  printf 'check-format: these files are not laid out as .clang-format says:\n'
  printf '  %s\n' "${off[@]}"
  printf 'Lay them out with: clang-format -i %s\n' "${off[*]}"
  exit 1
fi
echo "check-format: all ${#files[@]} tracked C++ sources follow .clang-format"
