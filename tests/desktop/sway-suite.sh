#!/usr/bin/env bash
# The installed program, native on Wayland, in a sway session on its headless back end,
# used as a person would use it:
#   tray     with waybar's tray (a StatusNotifierItem host) started after the program, as
#            at a login that starts the program first, and a desktop portal whose global
#            shortcuts sway's own key binding drives (lib/shortcut-portal.py);
#   no-tray  with no tray host at all, as on GNOME without an extension: the panel window,
#            and no portal's global shortcuts;
#   xwayland-no-tray  with no tray host and with the portal, the program an X11 one through
#            XWayland (QT_QPA_PLATFORM=xcb in the Wayland session).
# The pointer is a virtual one of the suite's own (lib/wl-input.py), keys come from wtype,
# the clipboard from wl-copy and from xclip, an X11 program through XWayland; the program's
# buttons are found by their accessible names and its icon where the bar draws it. A
# screenshot (grim) follows every step (SHOTS/desktop-sway-MODE-*.png). A second start gets an
# activation token as a launcher gives one.
#
#   sway-suite.sh CMAKE BUILD_DIR SHOTS tray|no-tray|xwayland-no-tray [ROUNDS]
# sway refuses root: run as root, the suite runs its desktop as the user stashwick-desktop,
# which it creates when missing. Exits 77 (skipped) where a tool it needs is missing.
set -euo pipefail

cmake=$1 build=$2 shots=$3 mode=$4 rounds=${5:-3}
case $mode in
tray) suite=sway-tray ;;
no-tray) suite=sway-no-tray ;;
xwayland-no-tray) suite=sway-xwayland-no-tray ;;
*)
  echo "usage: sway-suite.sh CMAKE BUILD_DIR SHOTS tray|no-tray|xwayland-no-tray [ROUNDS]" >&2
  exit 2
  ;;
esac
source "$(dirname "$0")/lib/common.sh"

need_tools sway:sway wtype:wtype wl-copy:wl-clipboard grim:grim swaymsg:sway convert:imagemagick \
  ffmpeg:ffmpeg openssl:openssl jq:jq dbus-daemon:dbus-daemon ip:iproute2 python3:python3 \
  Xwayland:xwayland xclip:xclip wl-paste:wl-clipboard xprop:x11-utils display:imagemagick
[ "$mode" != tray ] || need_tools waybar:waybar
python3 -c 'import pyatspi' 2>/dev/null || need_tools pyatspi-module:python3-pyatspi
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  need_tools qt6-wayland-plugin:qt6-wayland

if [ "$(id -u)" -eq 0 ]; then
  user=stashwick-desktop
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  install_program
  mkdir "$tmp/shots"
  chown "$user" "$tmp/shots"
  # The user may not reach into the folder the suite lies in (a clone in root's home).
  cp -r "$(dirname "$0")" "$tmp/suite"
  status=0
  runuser -u "$user" -- env -i PATH="$PATH" LANG=C.UTF-8 DESKTOP_SUITE_PREFIX="$prefix" \
    DESKTOP_KEEP_GOING="${DESKTOP_KEEP_GOING:-0}" DESKTOP_KEEP_TMP="${DESKTOP_KEEP_TMP:-}" \
    bash "$tmp/suite/$(basename "$0")" "$cmake" "$build" "$tmp/shots" "$mode" "$rounds" || status=$?
  mkdir -p "$shots"
  cp "$tmp/shots"/*.png "$shots/" 2>/dev/null || true
  exit "$status"
fi

need_namespaces
source "$lib/sway.sh"
source "$lib/pip-check.sh"

start_tray_host() {
  mkdir -p "$tmp/waybar"
  cat >"$tmp/waybar/config" <<'JSON'
{"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
 "tray": {"icon-size": 22, "spacing": 4}}
JSON
  cat >"$tmp/waybar/style.css" <<'CSS'
* { border: none; border-radius: 0; min-height: 0; }
window#waybar { background: #202020; }
CSS
  # waybar (0.9.17) reads the items its watcher holds before it listens for new ones: an item
  # that registers in between is lost to it, and its icon stays away until the bar restarts.
  # The program, which registers the moment the watcher comes, is held still until the bar's
  # host is in, as a program slower to hear of the watcher than the bar would be.
  kill -STOP "$program"
  waybar --config "$tmp/waybar/config" --style "$tmp/waybar/style.css" >>"$tmp/waybar.log" 2>&1 &
  tray_pid=$!
  on_timeout=resume_program_and_fail wait_for "waybar's tray host" tray_host_registered
  kill -CONT "$program"
  bar_height=30 bar_colour="#202020"
}

resume_program_and_fail() {
  kill -CONT "$program"
  fail "$@"
}

# Sets IX IY IW IH to the icon as the bar draws it.
icon_drawn() {
  icon_on_bar 0 0 "$screen_width" "$bar_height"
}

# Whether a shown window of the program holds the panel's footer.
panel_shown() {
  a11y find "Open Stashwick" "push button" >/dev/null 2>&1
}

# The panel's window gone from the screen too: a window the program hid may still be drawn by
# the desktop until the hiding reaches it.
panel_closed() {
  ! panel_shown && ! find_other_window "$library"
}

# Sets MX MY MW MH to the menu the bar dropped by the icon: the box of what changed, left of
# the icon (which moves), since before-menu.png was taken.
menu_shown() {
  local left=$((IX - 300)) box
  take_screenshot "$tmp/now.png"
  convert "$tmp/before-menu.png" -crop "300x150+$left+0" +repage "$tmp/before-crop.png"
  convert "$tmp/now.png" -crop "300x150+$left+0" +repage "$tmp/now-crop.png"
  box=$(convert "$tmp/before-crop.png" "$tmp/now-crop.png" -compose difference -composite -threshold 0 -format '%@' info:)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 40 && BASH_REMATCH[2] > 20)) || return 1
  MW=${BASH_REMATCH[1]} MH=${BASH_REMATCH[2]} MX=$((left + BASH_REMATCH[3])) MY=${BASH_REMATCH[4]}
}

# Through XWayland, sway (1.7) loses a press that brings an X11 window forward: before a click
# in one of the program's windows (con id) that window is brought forward, as a person's key for
# switching windows does. A click on a Wayland window brings it forward itself.
bring_forward_for_a_click() {
  [ "$mode" = xwayland-no-tray ] || return 0
  swaymsg -q "[con_id=$1] focus"
  wait_for "the window to have the focus for a click" is_forward "$1"
}

# Opens the icon's menu, which waybar draws itself and whose entries it reports to the program
# over D-Bus: a right click on the icon.
open_host_menu() {
  take_screenshot "$tmp/before-menu.png"
  click_at $((IX + IW / 2)) $((IY + IH / 2)) right
  wait_for "waybar's menu" menu_shown
}

# Opens the panel with a click on the icon, and expects it where the desktop does not let a
# program place its windows: a small window of its own that the desktop places, whole on
# the screen. Sets $panel to its con id, or to nothing where it is no window of its own.
open_panel() {
  click_at $((IX + IW / 2)) $((IY + IH / 2))
  wait_for "the panel to open from the tray icon" panel_shown
  panel=
  if find_other_window "$library"; then
    panel=$found
    expect_within "the panel to have the focus" is_forward "$panel"
    [ "$(window_facts "$panel" .floating)" = true ] && ((WIDTH == 340)) ||
      fault "the panel is tiled as a large window (${WIDTH}x$HEIGHT) instead of a small floating one"
    ((X >= 0 && Y >= 0 && X + WIDTH <= screen_width && Y + HEIGHT <= screen_height)) ||
      fault "the panel (${WIDTH}x$HEIGHT at $X,$Y) is not whole on the screen"
  else
    fault "the panel is no window of its own (a popup laid over another window of the program)"
  fi
}

# The desktop portal's shortcut saves a link copied in another program while that program
# has the keyboard: the desktop hands the program the clipboard only with the focus.
expect_the_shortcut_saves_with_another_program_in_front() {
  begin the-desktops-shortcut-saves-a-link-copied-in-another-program
  key -k Escape
  DISPLAY=$x_display display -title "an X11 program" -size 200x200 xc:grey &
  other=$!
  wait_for "the other program to have the focus" x11_program_focused
  copy_link "$(missing_page 6)"
  key -M ctrl -M alt s -m alt -m ctrl
  wait_for "the shortcut's attempt to end" attempt_recorded "$(missing_page 6)"
  close_x11_program "$other"
  done_step
}

# --- the steps -----------------------------------------------------------------------------

[ -n "${DESKTOP_SUITE_PREFIX:-}" ] && prefix=$DESKTOP_SUITE_PREFIX || install_program
setup_home
start_session_bus
start_sway
if [ "$mode" != no-tray ]; then
  # The desktop binds the program's shortcut to Ctrl+Alt+S and reports each use of it.
  python3 "$lib/shortcut-portal.py" "Ctrl+Alt+S" "$tmp/portal-ready" >"$tmp/portal.log" 2>&1 &
  portal=$!
  wait_for "the stand-in portal" test -e "$tmp/portal-ready"
  swaymsg -q "bindsym --no-repeat ctrl+alt+s exec kill -USR1 $portal"
fi

if [ "$mode" = xwayland-no-tray ]; then
  # An X11 program in the Wayland session, as Qt runs where its Wayland plugin is missing.
  program_env=(QT_QPA_PLATFORM=xcb DISPLAY="$x_display")
else
  # The program's Wayland requests go to its log, where the token it activates its window
  # with is read.
  program_env=(WAYLAND_DEBUG=client)
fi

begin start
# A link on the clipboard from before the start: nothing may save it without the user.
copy_link "$(missing_page 9)"
start_program
wait_for "the library window" find_window 700 "$screen_width"
library=$found
wait_for "the panel window of a desktop with no tray" find_window 340 340
panel=$found
# It comes up in front, over the library window, and is on the screen before the shot.
wait_for "the panel window to come up in front" is_forward "$panel"
expect_no_text_points_only_at_a_tray
done_step

if [ "$mode" = tray ]; then
  begin a-tray-host-that-starts-later-is-used
  expect_late_tray_host_used
  done_step

  begin tray-click-saves-the-copied-link
  expect_nothing_saved_unasked
  expect_first_opening_saves "$(missing_page 1)"
  done_step

  begin a-link-copied-in-an-x11-program-is-saved-by-the-first-click
  key -k Escape
  wait_for "Escape to close the panel" panel_closed
  copy_link_in_x11 "$(missing_page 5)"
  open_panel
  wait_for "the X11 program's link's attempt to end" attempt_recorded "$(missing_page 5)"
  done_step

  begin the-panel-closes-on-escape-and-on-a-click-elsewhere
  key -k Escape
  wait_for "Escape to close the panel" panel_closed
  open_panel
  read_window "$library"
  click_at $((X + WIDTH - 20)) $((Y + HEIGHT - 20))
  wait_for "a click elsewhere to close the panel" panel_closed
  done_step

  begin open-stashwick-brings-the-library-forward
  for ((round = 1; round <= rounds; round++)); do
    put_out_of_sight "$library"
    wait_for "the library window to be out of sight (round $round)" is_gone "$library"
    open_panel
    press "Open Stashwick"
    # Forward once the panel has gone, not only for a moment while it goes.
    wait_for "the panel to close (round $round)" panel_closed
    expect_within "the library window to come forward (round $round)" is_in_front "$library"
    is_in_front "$library" || break
  done
  echo "   $((round - 1)) of $rounds rounds in a row"
  # Still to be seen once all has settled, as a person looking at the screen finds it.
  expect_within "the library window to stay in front" is_in_front "$library"
  done_step

  begin a-click-on-the-icon-right-after-a-click-elsewhere-opens-the-panel
  # sway's bar takes no focus: a click on the icon is always the user's own, however soon it
  # comes after a click that closed the panel.
  put_out_of_sight "$library"
  wait_for "the library window to be out of sight" is_gone "$library"
  open_panel
  click_at $((screen_width / 2)) $((screen_height - 20))
  wait_for "a click on the empty desktop to close the panel" panel_closed
  open_panel
  key -k Escape
  wait_for "Escape to close the panel" panel_closed
  done_step

  begin the-hosts-own-menu-opens-the-settings
  # Its first entry of two is "Settings…".
  open_host_menu
  click_at $((MX + MW / 2)) $((MY + MH / 4))
  wait_for "the settings window from the host's menu" find_window 400 900
  settings=$found
  key -k Escape
  wait_for "Escape to close the settings window" is_gone "$settings"
  done_step

  begin a-host-that-leaves-gives-the-panel-window-back
  stop "$tray_pid"
  bar_colour=
  wait_seconds=2 wait_for "the panel window to come back once the host left" find_window 340 340
  shot panel-window-back
  start_tray_host
  wait_for "the icon on the bar again" icon_drawn
  expect_within "the panel window to leave once the icon is back" no_window_of_width 340 340
  done_step
else
  begin the-panel-window-saves-the-copied-link-at-a-click-in-it
  # The user is in another window when copying, then switches windows past the panel window:
  # that is no request to save.
  read_window "$library"
  click_at $((X + WIDTH - 100)) $((Y + HEIGHT - 100))
  wait_for "the library window to have the focus" is_forward "$library"
  copy_link "$(missing_page 2)"
  swaymsg -q "[con_id=$panel] focus"
  wait_for "the panel window to have the focus" is_forward "$panel"
  swaymsg -q "[con_id=$library] focus"
  wait_for "the library window to have the focus again" is_forward "$library"
  # Then copies another link in an X11 program (whose copy reaches a Wayland program as UTF-8
  # text alone) and clicks in the panel window, beside its buttons.
  copy_link_in_x11 "$(missing_page 1)"
  bring_forward_for_a_click "$panel"
  read_window "$panel"
  click_at $((X + WIDTH / 2)) $((Y + 30))
  wait_for "the panel window to have the focus" is_forward "$panel"
  wait_for "the copied link's attempt to end" attempt_recorded "$(missing_page 1)"
  # A save started by the switch would have ended before the click's.
  if attempt_recorded "$(missing_page 2)"; then
    fault "switching to the panel window saved the copied link"
  fi
  expect_nothing_saved_unasked
  done_step
fi

begin settings-say-what-became-of-the-shortcut
if [ "$mode" = tray ]; then open_panel; else bring_forward_for_a_click "$panel"; fi
press "Settings"
wait_for "the settings window" find_window 400 900
settings=$found
expect_within "the settings window to have the focus" is_forward "$settings"
if ! is_forward "$settings"; then
  find_window 400 900
  click_at "$TITLE_X" "$TITLE_Y"
  wait_for "a click on its title to give the settings window the focus" is_forward "$settings"
fi
if [ "$mode" != no-tray ]; then
  shows_text "Your desktop set it to Ctrl+Alt+S." ||
    fault "the settings do not say which keys the desktop's portal bound the shortcut to"
else
  # No desktop portal offers global shortcuts in this session.
  shows_text "Not available on this display" ||
    fault "the settings do not say that the global shortcut is not available in this session"
fi
shot settings-open
key -k Escape
wait_for "Escape to close the settings window" is_gone "$settings"
done_step

if [ "$mode" = xwayland-no-tray ]; then
  expect_the_shortcut_saves_with_another_program_in_front
fi

if [ "$mode" != tray ]; then
  begin closing-the-panel-window-leaves-the-program-running
  find_window 340 340 || fail "the panel window is gone"
  swaymsg -q "[con_id=$panel] focus"
  wait_for "the panel window to have the focus" is_forward "$panel"
  # The desktop's own way to close the window in front, as a person's key for it does.
  swaymsg -q kill
  wait_for "the panel window to close" is_gone "$panel"
  program_ended && fail "closing the panel window ended the program while the library window was open"
  done_step
fi

begin a-second-start-brings-the-library-forward-with-its-token
put_out_of_sight "$library"
wait_for "the library window to be out of sight" is_gone "$library"
token=$(python3 "$lib/wl-input.py" token)
second_start XDG_ACTIVATION_TOKEN="$token"
expect_within "the library window to come forward" is_in_front "$library"
# sway honours any token, so the window coming forward does not tell whose it was: a desktop
# that honours only a token given for a user's action wants the launcher's. (An X11 program
# has no use for it.)
[ "$mode" = xwayland-no-tray ] || grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\"" "$tmp/program.log" ||
  fault "the running program did not activate its window with the token the second start was given"
done_step

begin picture-in-picture-is-a-small-window-above-the-others
expect_picture_in_picture_above_the_others
done_step

if [ "$mode" = tray ]; then
  expect_the_shortcut_saves_with_another_program_in_front

  begin quit-from-the-panel-ends-the-program
  expect_quit_from_the_panel
  done_step
fi

finish
