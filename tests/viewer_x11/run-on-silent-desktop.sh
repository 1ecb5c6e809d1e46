#!/bin/sh
# Runs the viewer's X11 test program on a private Xvfb display with a window manager and no
# sound server: sound servers are looked for in a fresh empty runtime folder, and the sound
# server's address names nothing. Without Xvfb the program runs without a display and its
# tests skip with a message.
runtime=$(mktemp -d) || exit 1
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" PULSE_SERVER="unix:$runtime/no-sound-server"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing (package xvfb): the X11 tests are skipped" >&2
  "$@"
  exit
fi
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-nolisten tcp" "$(dirname "$0")/with-window-manager.sh" "$@"
