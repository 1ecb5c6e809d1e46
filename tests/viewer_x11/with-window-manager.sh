#!/bin/sh
# Runs the command on $DISPLAY once openbox manages it, then ends openbox. Without openbox the
# command runs on the bare server, saying so.
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is missing (package openbox): the tests run without a window manager" >&2
  exec "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
# A window manager announces itself on the root window; give up waiting after ten seconds.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then
    echo "openbox did not start: the tests run without a window manager" >&2
    break
  fi
  sleep 0.1
done
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit "$status"
