#!/usr/bin/env bash
# The installed program on a real X desktop, used as a person would use it. The script
# starts its own Xvfb, the openbox window manager and (for most steps) the trayer tray host,
# installs the build into a temporary prefix and runs the program there with a home of its
# own. It drives the program only through X input (xdotool's XTest clicks and keys) and the
# X clipboard (xclip), and watches it from outside: its windows (xdotool, xwininfo, xprop),
# its history file and share inbox, and a screenshot of the screen after every step
# (SCREENSHOT_DIR/desktop-*.png).
#
# The program runs in a network namespace of its own with no network, so every save ends
# with the offline sentence and nothing reaches the internet.
#
#   run-desktop-suite.sh CMAKE BUILD_DIR SCREENSHOT_DIR
# Exits 77 (skipped) where Xvfb is missing.
set -euo pipefail

cmake=$1
build=$2
shots=$3

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is missing (package xvfb): the desktop suite is skipped" >&2
  exit 77
fi
for tool in openbox trayer xdotool xclip xprop xwininfo import compare ffmpeg jq python3 unshare; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$tool is missing: run tools/install-deps.sh" >&2
    exit 1
  }
done
if ! unshare -rn true 2>/dev/null; then
  echo "unshare -rn fails here (no user namespaces): the program cannot be kept off the network" >&2
  exit 1
fi

readonly offline="You're offline, or the connection dropped."
readonly screen_width=1280 screen_height=1000
tmp=$(mktemp -d)
step=setup
step_started=$SECONDS

# Stops a process this script started and waits for its end.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Stops what is still running of what this script started, the X server last.
stop_everything() {
  local pids
  pids=$(jobs -p | tac)
  for pid in $pids; do stop "$pid"; done
  rm -rf "$tmp"
}
trap stop_everything EXIT

shot() {
  mkdir -p "$shots"
  import -display "$DISPLAY" -window root "$shots/desktop-$1.png"
}

fail() {
  echo "FAILED in step '$step': $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    shot "failed-$step" 2>/dev/null || true
    echo "screenshot: $shots/desktop-failed-$step.png" >&2
  fi
  if [ -f "$tmp/program.log" ]; then
    echo "--- the program's output ---" >&2
    tail -n 40 "$tmp/program.log" >&2
  fi
  exit 1
}

begin() {
  step=$1
  step_started=$SECONDS
  echo "== $step"
}

# Ends a step with its screenshot.
done_step() {
  shot "$step"
  echo "   passed in $((SECONDS - step_started)) s"
}

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds, for at most 30 seconds
# or wait_seconds when that is set.
wait_for() {
  local what=$1 seconds=${wait_seconds:-30}
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "waited $seconds s for $what"
    sleep 0.1
  done
}

# --- the desktop ---------------------------------------------------------------------------

start_desktop() {
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  exec 3>&-
  wait_for "Xvfb to name its display" test -s "$tmp/display"
  DISPLAY=":$(tr -d '\n' <"$tmp/display")"
  export DISPLAY
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wait_for "openbox to manage the screen" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

# Whether a tray host owns the tray selection of screen 0.
tray_host_ready() {
  python3 - <<'EOF'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
display = x11.XOpenDisplay(None)
sys.exit(0 if display and x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
EOF
}

start_tray_host() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true --SetPartialStrut true \
    --transparent false --tint 0x404040 >"$tmp/trayer.log" 2>&1 &
  tray_pid=$!
  wait_for "trayer to take the tray" tray_host_ready
}

# --- the program ---------------------------------------------------------------------------

setup_home() {
  mkdir -p "$tmp/home" "$tmp/data/Stashwick" "$tmp/config" "$tmp/cache"
  mkdir -m 700 "$tmp/runtime"
  export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
  export XDG_RUNTIME_DIR=$tmp/runtime
  # No session bus: the tray icon is the X one, and nothing reaches the user's session.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-session-bus
  # No sound server: none runs on this desktop, and none is named elsewhere.
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY PULSE_SERVER
  # The terms were accepted at an earlier launch.
  cat >"$tmp/data/Stashwick/preferences.json" <<'EOF'
{"format": 1, "values": {"terms.acceptedAt": {"number": 789000000.0}}}
EOF
}

start_program() {
  unshare -rn "$prefix/bin/stashwick" >>"$tmp/program.log" 2>&1 &
  program=$!
}

# The program's mapped windows whose width lies in [MIN, MAX], one id a line.
windows_of_width() {
  local min=$1 max=$2 id
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if ((WIDTH >= min && WIDTH <= max)); then echo "$id"; fi
  done
}

# Sets $found to the one window of the program with a width in [MIN, MAX].
find_window() {
  found=$(windows_of_width "$1" "$2" | head -n 1)
  [ -n "$found" ]
}

# Reads a window's place into X Y WIDTH HEIGHT (the window's own area, frame left out).
read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# Reads a framed window's own area into X Y WIDTH HEIGHT as it lies on the screen: xdotool's
# position of such a window counts the window manager's frame in twice.
read_client_area() {
  eval "$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: */X=/p; s/^ *Absolute upper-left Y: */Y=/p;
    s/^ *Width: */WIDTH=/p; s/^ *Height: */HEIGHT=/p')"
}

is_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

is_minimized() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'
}

is_restored() {
  is_viewable "$1" && xprop -id "$1" WM_STATE | grep -q 'window state: Normal'
}

is_gone() {
  ! is_viewable "$1"
}

is_active() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# Whether the program has ended: gone, or a zombie this script has not reaped yet.
program_ended() {
  [ ! -e "/proc/$program/stat" ] || [ "$(sed 's/.*) //' "/proc/$program/stat" | cut -c1)" = Z ]
}

# Clicks at a point of the screen (with BUTTON, the left one unless given), or at X Y within
# a window.
click_at() {
  # xdotool waits for a pointer move that never comes when the pointer is there already.
  if [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:$1 y:$2" ]; then
    xdotool click "${3:-1}"
  else
    xdotool mousemove --sync "$1" "$2" click "${3:-1}"
  fi
}
click_in() {
  read_geometry "$1"
  click_at $((X + $2)) $((Y + $3))
}

# xclip stays in the background, holding the clipboard until another client takes it.
copy_link() {
  printf "%s" "$1" | xclip -selection clipboard 2>/dev/null
}

history_file() {
  echo "$XDG_DATA_HOME/Stashwick/history.json"
}

# Whether the history holds the link's attempt, ended with the offline sentence.
failed_offline() {
  [ -f "$(history_file)" ] &&
    jq -e --arg url "$1" --arg message "$offline" \
      'any(.[]; .source.url == $url and .outcome == "failed" and .message == $message)' \
      "$(history_file)" >/dev/null
}

library_holds_one_item() {
  jq -e '.items | length == 1' "$XDG_DATA_HOME/Stashwick/library.json" >/dev/null 2>&1
}

inbox_is_empty() {
  [ -z "$(ls -A "$XDG_DATA_HOME/Stashwick/Inbox" 2>/dev/null)" ]
}

link() {
  echo "https://www.tiktok.com/@maker/video/730123456789012345$1"
}

# The tray icon: a small window of the program's inside the tray host.
tray_icon() {
  found=$(windows_of_width 1 64 | head -n 1)
  [ -n "$found" ]
}

open_panel() {
  click_in "$icon" 8 8
  wait_for "the panel to drop down from the tray icon" find_window 340 340
  panel=$found
}

# Closes the panel the way a person does: a click somewhere else on the desktop.
close_panel_elsewhere() {
  click_at 4 $((screen_height - 4))
  wait_for "the panel to close" is_gone "$panel"
}

# Sets $found to a shown window of the program other than the library window, the tray icon,
# the panel and the windows named: a menu, a dialog.
other_window() {
  local id
  found=
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    [[ " $library $icon ${panel:-} $* " == *" $id "* ]] && continue
    found=$id
    return 0
  done
  return 1
}

# The viewer's media column in the library window (the sidebar to its left, the details to
# its right), as a crop of the screen: WIDTHxHEIGHT+X+Y. The picture is the column's top
# part; the controls and the notice above them are at its bottom.
media_crop() {
  read_client_area "$library"
  case $1 in
  picture) echo "300x$((HEIGHT - 240))+$((X + 240))+$((Y + 60))" ;;
  bottom) echo "300x160+$((X + 240))+$((Y + HEIGHT - 160))" ;;
  esac
}

# Whether the picture moved since the last call: each call keeps the picture it saw.
picture_moved() {
  import -window root -crop "$(media_crop picture)" "$tmp/picture-now.png"
  local moved=1
  if [ -f "$tmp/picture-before.png" ]; then
    [ "$(compare -metric AE "$tmp/picture-before.png" "$tmp/picture-now.png" null: 2>&1)" != 0 ] && moved=0
  fi
  mv "$tmp/picture-now.png" "$tmp/picture-before.png"
  return $moved
}

# Whether the picture moves on from one look to the next, three times running: a player
# stuck on its first frame, or one that only drew once, does not.
picture_keeps_moving() {
  local moves=0
  while ((moves < 3)); do
    picture_moved || return 1
    moves=$((moves + 1))
  done
}

# Whether a line of text sits on the dark strip just above the player's controls. The strip
# (the controls and any notice over them) is dark grey, the letterbox of the video above it
# black; light rows on the strip come in runs: one for the controls, one more for each line
# of a notice.
notice_over_controls() {
  import -window root -crop "$(media_crop bottom)" -depth 8 gray:- | python3 -c '
import sys
width = 300
data = sys.stdin.buffer.read()
rows = [data[i:i + width] for i in range(0, len(data) - width + 1, width)]
runs, inked, strip = 0, False, False
for row in reversed(rows):
    if sum(value <= 8 for value in row) * 2 > width:
        if strip:
            break
        continue
    strip = strip or sum(12 <= value <= 40 for value in row) * 2 > width
    ink = strip and sum(value >= 160 for value in row) >= 2
    runs += ink and not inked
    inked = ink
sys.exit(0 if runs >= 2 else 1)
'
}

# The panel's footer: "Open Stashwick" at its left, the gear second from its right.
click_open_stashwick() {
  read_geometry "$panel"
  click_at $((X + 50)) $((Y + HEIGHT - 28))
}
click_gear() {
  read_geometry "$panel"
  click_at $((X + WIDTH - 68)) $((Y + HEIGHT - 28))
}

# --- the steps -----------------------------------------------------------------------------

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
setup_home
# A clip whose picture changes with every frame, to import and play.
mkdir -p "$HOME/Videos"
clip=$HOME/Videos/moving-clip.mp4
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"
start_desktop
start_tray_host

begin tray-start
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the tray icon" tray_icon
icon=$found
[ -z "$(windows_of_width 340 340)" ] || fail "with a tray host the panel is not a window of its own"
done_step

begin tray-click-saves-the-copied-link
copy_link "$(link 1)"
open_panel
wait_for "the copied link's attempt to end offline" failed_offline "$(link 1)"
done_step

begin closing-the-panel-ends-the-finished-attempt
# A shared link waits while the finished attempt is on the panel, and starts once it is gone.
"$prefix/bin/stashwick-share" "$(link 2)"
close_panel_elsewhere
wait_for "the shared link's attempt to start and end" failed_offline "$(link 2)"
open_panel
shot reopened-with-the-shared-attempt
close_panel_elsewhere
wait_for "the shared link to leave the inbox with its finished attempt" inbox_is_empty
open_panel
done_step
close_panel_elsewhere

begin a-second-click-on-the-tray-icon-closes-the-panel
open_panel
click_in "$icon" 8 8
wait_for "the second click to close the panel" is_gone "$panel"
# The program handles the right-click after the left one: once the icon's menu is up, the
# left click has had all its effect, and the panel must still be closed.
read_geometry "$icon"
click_at $((X + 8)) $((Y + 8)) 3
wait_for "the tray icon's menu" other_window
menu=$found
is_viewable "$panel" && fail "the click that closed the panel opened it again"
shot icon-menu-over-the-closed-panel
xdotool key Escape
wait_for "Escape to close the icon's menu" is_gone "$menu"
done_step

begin second-start-restores-the-minimized-library
xdotool windowminimize "$library"
wait_for "the library window to be minimized" is_minimized "$library"
unshare -rn "$prefix/bin/stashwick" >>"$tmp/program.log" 2>&1 || fail "the second start did not end well"
wait_for "the library window to come back" is_restored "$library"
done_step

begin open-stashwick-restores-the-minimized-library
xdotool windowminimize "$library"
wait_for "the library window to be minimized" is_minimized "$library"
open_panel
click_open_stashwick
wait_for "the library window to come back" is_restored "$library"
done_step

begin settings-open-on-the-screen-and-escape-closes-them
open_panel
click_gear
wait_for "the settings window" find_window 520 520
settings=$found
wait_for "the settings window to be shown" is_viewable "$settings"
read -r area_x area_y area_width area_height < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
read -r frame_left frame_right frame_top frame_bottom < <(xprop -id "$settings" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read_geometry "$settings"
if ((X - frame_left < area_x || Y - frame_top < area_y || X + WIDTH + frame_right > area_x + area_width ||
  Y + HEIGHT + frame_bottom > area_y + area_height)); then
  fail "the settings window ($WIDTH x $HEIGHT at $X,$Y) is not within the work area ($area_width x $area_height at $area_x,$area_y)"
fi
wait_for "the settings window to be active" is_active "$settings"
shot settings-open
xdotool key Escape
wait_for "Escape to close the settings window" is_gone "$settings"
done_step

begin a-video-plays-with-no-sound-server
# Nothing has put a sound server in the program's runtime folder either.
for socket in pulse/native pipewire-0; do
  [ ! -e "$XDG_RUNTIME_DIR/$socket" ] || fail "a sound server listens at $XDG_RUNTIME_DIR/$socket"
done
# The library window's File menu, then its second command, "Add File…".
read_client_area "$library"
click_at $((X + 20)) $((Y + 9))
wait_for "the File menu" other_window
menu=$found
xdotool key Down Down Return
wait_for "the file chooser" other_window "$menu"
chooser=$found
wait_for "the file chooser to be active" is_active "$chooser"
xdotool type --delay 20 "$clip"
xdotool key Return
wait_for "the clip in the library" library_holds_one_item
wait_for "the sheet that says it is saved" other_window "$menu" "$chooser"
sheet=$found
xdotool key Escape
wait_for "the sheet to close" is_gone "$sheet"
# The clip's tile, first in the grid: a click selects it, Return opens it in the viewer.
read_client_area "$library"
click_at $((X + 330)) $((Y + 200))
xdotool key Return
# On a loaded machine the player takes a while to give up on a sound server.
wait_seconds=90 wait_for "the video to play" picture_keeps_moving
wait_seconds=90 wait_for "the notice that there is no sound output" notice_over_controls
done_step

begin without-a-tray-host-the-panel-window-reads-the-copied-link
stop "$program"
stop "$tray_pid"
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the panel window" find_window 340 340
panel=$found
wait_for "the library window to be active" is_active "$library"
# The library window opens over the panel window: the window manager's Alt+Tab brings the
# panel window forward, and its activation is its opening.
copy_link "$(link 4)"
xdotool key alt+Tab
wait_for "Alt+Tab to make the panel window active" is_active "$panel"
wait_for "the panel window's attempt to end offline" failed_offline "$(link 4)"
done_step

# The shortcut holds without a tray host as well, whichever window is active.
begin global-shortcut-saves-the-copied-link
click_in "$library" 200 200
wait_for "the library window to be active" is_active "$library"
copy_link "$(link 3)"
# xdotool lets go of Ctrl and Alt before S, as people often do: S comes up with no modifier held.
xdotool key ctrl+alt+s
wait_for "the shortcut's attempt to end offline" failed_offline "$(link 3)"
done_step

begin without-a-tray-host-the-last-window-closed-ends-the-program
xdotool key alt+Tab
wait_for "Alt+Tab to make the panel window active" is_active "$panel"
xdotool key alt+F4
wait_for "the panel window to close" is_gone "$panel"
wait_for "the library window to be active" is_active "$library"
program_ended && fail "closing the panel window ended the program while the library window was open"
shot library-alone
xdotool key alt+F4
wait_for "the program to end with its last window" program_ended
echo "   passed in $((SECONDS - step_started)) s"

echo "the desktop suite passed"
