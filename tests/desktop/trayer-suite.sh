#!/usr/bin/env bash
# The installed program on an X desktop whose tray host speaks XEmbed: Xvfb, the openbox
# window manager and the trayer tray host, used as a person would use it. The program's
# buttons are found by their accessible names and clicked through X input (xdotool); the
# clipboard is the X one (xclip); the program's windows, history and share inbox are watched
# from outside, with a screenshot after every step (SHOTS/desktop-trayer-*.png). It saves
# from the loopback site of its namespace (lib/in-site.sh) and plays what it saved.
#
#   trayer-suite.sh CMAKE BUILD_DIR SHOTS [ROUNDS]
# ROUNDS (3 unless given) is how many times in a row the minimized library window is brought
# back through the tray. Exits 77 (skipped) where a tool it needs is missing.
set -euo pipefail

cmake=$1 build=$2 shots=$3 rounds=${4:-3}
suite=trayer
source "$(dirname "$0")/lib/common.sh"
source "$lib/x11.sh"

need_tools Xvfb:xvfb openbox:openbox trayer:trayer xdotool:xdotool xclip:xclip xprop:x11-utils \
  xwininfo:x11-utils import:imagemagick ffmpeg:ffmpeg openssl:openssl jq:jq dbus-daemon:dbus-daemon \
  ip:iproute2 python3:python3
python3 -c 'import pyatspi' 2>/dev/null || need_tools pyatspi-module:python3-pyatspi
need_namespaces

# Whether a tray host owns the tray selection of screen 0.
tray_host_ready() {
  python3 - <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
display = x11.XOpenDisplay(None)
sys.exit(0 if display and x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
PY
}

start_tray_host() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true --SetPartialStrut true \
    --transparent false --tint 0x404040 >"$tmp/trayer.log" 2>&1 &
  tray_pid=$!
  wait_for "trayer to take the tray" tray_host_ready
}

# The tray icon: a small window of the program's inside the tray host.
tray_icon() {
  found=$(windows_of_width 1 64 | head -n 1)
  [ -n "$found" ]
}

click_icon() {
  read_geometry "$icon"
  click_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "${1:-left}"
}

open_panel() {
  click_icon
  wait_for "the panel to drop down from the tray icon" find_window 340 340
  panel=$found
}

# Closes the panel the way a person does: a click somewhere else on the desktop.
close_panel_elsewhere() {
  click_at 4 $((screen_height - 4))
  wait_for "the panel to close" is_gone "$panel"
}

inbox_is_empty() {
  [ -z "$(ls -A "$XDG_DATA_HOME/Stashwick/Inbox" 2>/dev/null)" ]
}

# The viewer's media column in the library window (the sidebar to its left, the details to
# its right), as a crop of the screen: WIDTHxHEIGHT+X+Y. The picture is the column's top
# part; the controls and the notice above them are at its bottom.
media_crop() {
  read_geometry "$library"
  case $1 in
  picture) echo "300x$((HEIGHT - 240))+$((X + 240))+$((Y + 60))" ;;
  bottom) echo "300x160+$((X + 240))+$((Y + HEIGHT - 160))" ;;
  esac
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

# --- the steps -----------------------------------------------------------------------------

install_program
setup_home
start_x_desktop
start_session_bus
start_tray_host

begin tray-start
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the tray icon" tray_icon
icon=$found
[ -z "$(windows_of_width 340 340)" ] || fail "with a tray host the panel is not a window of its own"
done_step

begin tray-click-saves-the-copied-link-to-the-end
copy_link "$site_link"
open_panel
read_geometry "$icon"
read -r icon_x icon_y icon_width icon_height <<<"$X $Y $WIDTH $HEIGHT"
read_geometry "$panel"
expect_next_to_icon "$X" "$Y" "$WIDTH" "$HEIGHT" "$icon_x" "$icon_y" "$icon_width" "$icon_height"
expect_in_work_area "the panel" "$panel"
wait_seconds=90 wait_for "the copied link to be saved from the site" saved_to_the_end "$site_link"
done_step

begin closing-the-panel-ends-the-finished-attempt
# A shared link waits while the finished attempt is on the panel, and starts once it is gone.
"$prefix/bin/stashwick-share" "$(missing_page 2)"
close_panel_elsewhere
wait_for "the shared link's attempt to start and end" attempt_recorded "$(missing_page 2)"
open_panel
shot reopened-with-the-shared-attempt
close_panel_elsewhere
wait_for "the shared link to leave the inbox with its finished attempt" inbox_is_empty
open_panel
done_step
close_panel_elsewhere

begin a-second-click-on-the-tray-icon-closes-the-panel
open_panel
click_icon
wait_for "the second click to close the panel" is_gone "$panel"
# The program handles the right-click after the left one: once the icon's menu is up, the
# left click has had all its effect, and the panel must still be closed.
click_icon right
wait_for "the tray icon's menu" other_window "$library" "$icon" "$panel"
menu=$found
is_viewable "$panel" && fail "the click that closed the panel opened it again"
shot icon-menu-over-the-closed-panel
xdotool key Escape
wait_for "Escape to close the icon's menu" is_gone "$menu"
done_step

steps_restoring_the_minimized_library

begin settings-open-on-the-screen-and-say-the-shortcut-works
expect_settings_offer_the_shortcut
done_step

begin a-tray-that-leaves-gives-the-panel-window-back
stop "$tray_pid"
wait_seconds=2 wait_for "the panel window to come back once the tray left" find_window 340 340
shot panel-window-back
start_tray_host
wait_for "the tray icon again" tray_icon
icon=$found
expect_within "the panel window to leave once the icon is back" no_window_of_width 340 340
done_step

begin the-saved-video-plays-with-no-sound-server
# Nothing has put a sound server in the program's runtime folder either.
for socket in pulse/native pipewire-0; do
  [ ! -e "$XDG_RUNTIME_DIR/$socket" ] || fail "a sound server listens at $XDG_RUNTIME_DIR/$socket"
done
click_at $((screen_width / 2)) $((screen_height - 4))
# A page that names no caption or creator is saved under the plain title.
press "Saved item" "list item"
xdotool key Return
# On a loaded machine the player takes a while to give up on a sound server.
wait_seconds=90 wait_for "the video to play" picture_keeps_moving "$(media_crop picture)"
wait_seconds=90 wait_for "the notice that there is no sound output" notice_over_controls
done_step

begin without-a-tray-host-the-panel-window-reads-the-copied-link-at-a-click
stop_program
stop "$tray_pid"
# A link on the clipboard from before the start: nothing may save it without the user.
copy_link "$(missing_page 9)"
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the panel window" find_window 340 340
panel=$found
# Whole on the screen: not under the library window, which a window manager stacks over a
# window that comes up without the focus.
expect_within "the panel window to come up active" is_active "$panel"
expect_within "the panel window to lie above the library window" is_above "$panel" "$library"
expect_no_text_points_only_at_a_tray
# The user is in another window when copying; the window manager's Alt+Tab brings the panel
# window back, which is no request to save.
read_geometry "$library"
click_at $((X + WIDTH - 100)) $((Y + HEIGHT - 100))
wait_for "the library window to be active" is_active "$library"
copy_link "$(missing_page 5)"
xdotool key alt+Tab
wait_for "Alt+Tab to make the panel window active" is_active "$panel"
read_geometry "$library"
click_at $((X + WIDTH - 100)) $((Y + HEIGHT - 100))
wait_for "the library window to be active again" is_active "$library"
# A click in the panel window, beside its buttons, is.
copy_link "$(missing_page 4)"
read_geometry "$panel"
click_at $((X + WIDTH / 2)) $((Y + 30))
wait_for "the panel window's attempt to end" attempt_recorded "$(missing_page 4)"
# A save started by Alt+Tab would have ended before the click's.
if attempt_recorded "$(missing_page 5)"; then
  fault "switching windows to the panel window saved the copied link"
fi
expect_nothing_saved_unasked
done_step

# The shortcut holds without a tray host as well, whichever window is active.
begin global-shortcut-saves-the-copied-link
read_geometry "$library"
click_at $((X + 200)) $((Y + 200))
wait_for "the library window to be active" is_active "$library"
copy_link "$(missing_page 3)"
# xdotool lets go of Ctrl and Alt before S, as people often do: S comes up with no modifier held.
xdotool key ctrl+alt+s
wait_for "the shortcut's attempt to end" attempt_recorded "$(missing_page 3)"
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

finish
