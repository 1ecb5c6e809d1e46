#!/usr/bin/env bash
# Checks that every C++ source the repository tracks is laid out as .clang-format says, so that
# a diff shows what changed rather than how an editor wrapped it. Prints the files that are
# off and the command that lays them out.
# usage: tools/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t off < <(git ls-files -z '*.cpp' '*.h' |
  xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: .*/\1/p' | sort -u)
if [ ${#off[@]} -gt 0 ]; then
  printf 'check-format: these files are not laid out as .clang-format says:\n'
  printf '  %s\n' "${off[@]}"
  printf 'Lay them out with: clang-format -i %s\n' "${off[*]}"
  exit 1
fi
echo "check-format: every tracked C++ source follows .clang-format"
