#!/usr/bin/env bash
# The long check of the tray: on each tray host (trayer, xfce4-panel, waybar) the library
# window is put out of sight, then brought back by a click on the icon and "Open Stashwick",
# ROUNDS times in a row (30 unless given), inside the whole desktop suite of that host. Not
# part of the test run; run it after a change to the tray or the panel:
#
#   tests/desktop/run-tray-rounds.sh [BUILD_DIR] [ROUNDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-30}
shots=$build/screenshots
failed=0
for suite in "trayer-suite.sh" "xfce-suite.sh" "sway-suite.sh"; do
  args=(cmake "$build" "$shots")
  [ "$suite" = sway-suite.sh ] && args+=(tray)
  started=$SECONDS
  if bash "$here/$suite" "${args[@]}" "$rounds"; then
    echo "${suite%-suite.sh}: $rounds rounds passed in $((SECONDS - started)) s"
  else
    echo "${suite%-suite.sh}: FAILED (see above) after $((SECONDS - started)) s"
    failed=1
  fi
done
exit "$failed"
