#!/usr/bin/env bash
# The long check of the tray: on each tray host (trayer, xfce4-panel, waybar) the library
# window is put out of sight, then brought back by a click on the icon and "Open Stashwick",
# ROUNDS times in a row (30 unless given), inside the whole desktop suite of that host. Not
# part of the test run; run it after a change to the tray or the panel:
#
#   tests/desktop/run-tray-rounds.sh [BUILD_DIR] [ROUNDS]
# It prints, for each host, how many rounds in a row came back and whether the rest of the
# suite passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-30}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
summary=()
for host in trayer xfce sway; do
  args=(cmake "$build" "$build/screenshots")
  suite=$host-suite.sh
  [ "$host" = sway ] && args+=(tray)
  started=$SECONDS
  status=0
  bash "$here/$suite" "${args[@]}" "$rounds" 2>&1 | tee "$log" || status=$?
  came_back=$(sed -n 's/^ *\([0-9]*\) of [0-9]* rounds in a row$/\1/p' "$log")
  [ "${came_back:-0}" = "$rounds" ] || failed=1
  if [ -n "$came_back" ]; then
    rounds_said="$came_back of $rounds rounds in a row"
  else
    rounds_said="the rounds did not end (see above)"
  fi
  summary+=("$host: $rounds_said; its suite $([ "$status" = 0 ] && echo passed || echo failed) in $((SECONDS - started)) s")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
