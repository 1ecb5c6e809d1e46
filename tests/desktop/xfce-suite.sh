#!/usr/bin/env bash
# The installed program on an X desktop whose tray host speaks StatusNotifierItem over D-Bus:
# Xvfb, the openbox window manager and xfce4-panel along the bottom of the screen with its
# systray plugin, on a session bus of the suite's own. The panel starts after the program,
# as at a login that starts the program first. The program's buttons are found by their
# accessible names and clicked through X input (xdotool); its icon is found where it is drawn
# on the bar. A screenshot follows every step (SHOTS/desktop-xfce-*.png).
#
#   xfce-suite.sh CMAKE BUILD_DIR SHOTS [ROUNDS]
# ROUNDS (3 unless given) is how many times in a row the minimized library window is brought
# back through the tray. Exits 77 (skipped) where a tool it needs is missing.
set -euo pipefail

cmake=$1 build=$2 shots=$3 rounds=${4:-3}
suite=xfce
source "$(dirname "$0")/lib/common.sh"
source "$lib/x11.sh"

need_tools Xvfb:xvfb openbox:openbox xfce4-panel:xfce4-panel /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd:xfconf \
  xdotool:xdotool xclip:xclip xprop:x11-utils xwininfo:x11-utils import:imagemagick ffmpeg:ffmpeg \
  openssl:openssl jq:jq dbus-daemon:dbus-daemon dbus-send:dbus-bin ip:iproute2 python3:python3
python3 -c 'import pyatspi' 2>/dev/null || need_tools pyatspi-module:python3-pyatspi
need_namespaces

start_tray_host() {
  local settings=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$settings"
  cp "$lib/xfce4-panel.xml" "$settings/"
  xfce4-panel --disable-wm-check >>"$tmp/panel.log" 2>&1 &
  tray_pid=$!
  wait_for "xfce4-panel's bar" bar_shown
}

# Sets $bar to the panel's bar window.
bar_shown() {
  bar=$(xdotool search --onlyvisible --class xfce4-panel 2>/dev/null | head -n 1)
  [ -n "$bar" ]
}

# Sets IX IY IW IH to the icon as the bar draws it. xfce4-panel's tray also embeds X tray
# icons and may offer that first: the icon must end with the host that draws it itself, with
# no window of the program's left in the bar.
icon_drawn() {
  no_window_of_width 1 64 || return 1
  read_geometry "$bar"
  bar_height=$HEIGHT
  icon_on_bar "$X" "$Y" "$WIDTH" "$HEIGHT"
}

# The windows shown on the screen, one id a line (menus included: they have no frame).
shown_top_windows() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    is_viewable "$id" && echo "$id"
  done
}

# Whether a window shows that was not on the screen before the icon's menu was asked for.
host_menu_shown() {
  shown_top_windows | sort | comm -13 "$tmp/windows-before-menu" - | grep -q .
}

# Opens the icon's menu, which xfce4-panel draws itself and whose entries it reports to the
# program over D-Bus. The menu takes the keys.
open_host_menu() {
  shown_top_windows | sort >"$tmp/windows-before-menu"
  click_at $((IX + IW / 2)) $((IY + IH / 2)) right
  wait_for "the host's menu" host_menu_shown
}

open_panel() {
  click_at $((IX + IW / 2)) $((IY + IH / 2))
  wait_for "the panel to open from the tray icon" find_window 340 340
  panel=$found
}

expect_panel_placed() {
  read_geometry "$panel"
  expect_next_to_icon "$X" "$Y" "$WIDTH" "$HEIGHT" "$IX" "$IY" "$IW" "$IH"
  expect_in_work_area "$1" "$panel"
}

# --- the steps -----------------------------------------------------------------------------

install_program
setup_home
start_x_desktop
start_session_bus

begin a-tray-host-that-starts-later-is-used
# A link on the clipboard from before the start: nothing may save it without the user.
copy_link "$(missing_page 9)"
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the panel window of a desktop with no tray" find_window 340 340
expect_no_text_points_only_at_a_tray
shot before-the-tray-host
expect_late_tray_host_used
done_step

begin tray-click-saves-the-copied-link
expect_nothing_saved_unasked
expect_first_opening_saves "$(missing_page 1)"
# With the finished attempt's card the panel is at its tallest: still next to the icon and
# whole above the bar.
expect_panel_placed "the panel with the finished attempt"
done_step

begin the-panel-closes-on-escape-and-on-a-click-elsewhere
xdotool key Escape
wait_for "Escape to close the panel" is_gone "$panel"
open_panel
click_at 4 4
wait_for "a click elsewhere to close the panel" is_gone "$panel"
done_step

steps_restoring_the_minimized_library

begin settings-say-the-shortcut-works-and-it-does
expect_settings_offer_the_shortcut
read_geometry "$library"
click_at $((X + 200)) $((Y + 200))
wait_for "the library window to be active" is_active "$library"
copy_link "$(missing_page 3)"
xdotool key ctrl+alt+s
wait_for "the shortcut's attempt to end" attempt_recorded "$(missing_page 3)"
done_step

begin the-hosts-own-menu-opens-the-settings
# The first entry is "Settings…".
open_host_menu
xdotool key Down Return
wait_for "the settings window from the host's menu" find_window 520 520
settings=$found
xdotool key Escape
wait_for "Escape to close the settings window" is_gone "$settings"
done_step

begin a-host-that-leaves-gives-the-panel-window-back
stop "$tray_pid"
wait_seconds=2 wait_for "the panel window to come back once the host left" find_window 340 340
shot panel-window-back
start_tray_host
wait_for "the icon on the bar again" icon_drawn
expect_within "the panel window to leave once the icon is back" no_window_of_width 340 340
done_step

begin quit-from-the-hosts-menu-ends-the-program
# The last entry is "Quit Stashwick".
open_host_menu
xdotool key Up Return
wait_for "the program to end" program_ended
done_step

finish
