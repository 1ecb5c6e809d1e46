#!/bin/sh
# Runs the X11 test program on a private Xvfb display; without Xvfb the program runs
# without a display and its tests skip with a message.
# An X11 session only: in a Wayland session (a Wayland display named, or the login session
# saying so) the program would take the desktop portal's shortcut instead of its key grab.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-nolisten tcp" "$@"
fi
echo "xvfb-run is missing (package xvfb): the X11 tests are skipped" >&2
exec "$@"
