# An X desktop for the suites: Xvfb and the openbox window manager, X input through xdotool,
# the X clipboard through xclip, window facts through xdotool, xwininfo and xprop, and
# screenshots through ImageMagick. Sourced after common.sh.

readonly screen_width=1280 screen_height=1000

start_x_desktop() {
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  exec 3>&-
  wait_for "Xvfb to name its display" test -s "$tmp/display"
  DISPLAY=":$(tr -d '\n' <"$tmp/display")"
  export DISPLAY
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wait_for "openbox to manage the screen" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

take_screenshot() {
  import -display "$DISPLAY" -window root "$1"
}

# Clicks at a point of the screen with the left button, or the one named.
click_at() {
  local button=1
  [ "${3:-left}" = right ] && button=3
  # xdotool waits for a pointer move that never comes when the pointer is there already.
  if [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:$1 y:$2" ]; then
    xdotool click "$button"
  else
    xdotool mousemove --sync "$1" "$2" click "$button"
  fi
}

# xclip stays in the background, holding the clipboard until another client takes it.
copy_link() {
  printf "%s" "$1" | xclip -selection clipboard 2>/dev/null
}

# The program's mapped windows whose width lies in [MIN, MAX], one id a line.
windows_of_width() {
  local min=$1 max=$2 id
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if ((WIDTH >= min && WIDTH <= max)); then echo "$id"; fi
  done
}

no_window_of_width() {
  [ -z "$(windows_of_width "$1" "$2")" ]
}

# Sets $found to the one window of the program with a width in [MIN, MAX].
find_window() {
  found=$(windows_of_width "$1" "$2" | head -n 1)
  [ -n "$found" ]
}

# Reads a window's own area into X Y WIDTH HEIGHT as it lies on the screen (its frame left
# out: xdotool's position of a framed window counts the frame in twice).
read_geometry() {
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

# Whether the first window lies above the second in the window manager's stack.
is_above() {
  local stack
  stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local below=-1 above=-1 index=0 window
  for window in $stack; do
    [ $((window)) -eq $(($2)) ] && below=$index
    [ $((window)) -eq $(($1)) ] && above=$index
    index=$((index + 1))
  done
  [ "$below" -ge 0 ] && [ "$above" -gt "$below" ]
}

# Sets $found to a shown window of the program other than the windows named: a menu, a dialog.
other_window() {
  local id
  found=
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    [[ " $* " == *" $id "* ]] && continue
    found=$id
    return 0
  done
  return 1
}

# Reads the work area (the screen less the bars) into AREA_X AREA_Y AREA_WIDTH AREA_HEIGHT.
read_work_area() {
  read -r AREA_X AREA_Y AREA_WIDTH AREA_HEIGHT < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
}

# Fails unless the window, frame included, lies whole within the work area.
expect_in_work_area() {
  local what=$1 id=$2 left=0 right=0 top=0 bottom=0
  read_work_area
  if xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
    read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  fi
  read_geometry "$id"
  if ((X - left < AREA_X || Y - top < AREA_Y || X + WIDTH + right > AREA_X + AREA_WIDTH ||
    Y + HEIGHT + bottom > AREA_Y + AREA_HEIGHT)); then
    fault "$what ($WIDTH x $HEIGHT at $X,$Y) is not whole within the work area ($AREA_WIDTH x $AREA_HEIGHT at $AREA_X,$AREA_Y)"
  fi
}

# The steps that minimize the library window and bring it back: by a second start, then
# through the tray `rounds` times in a row.
steps_restoring_the_minimized_library() {
  begin second-start-restores-the-minimized-library
  restore_by_a_second_start
  done_step

  begin open-stashwick-restores-the-minimized-library
  restore_through_the_tray
  done_step
}

# Minimizes the library window and brings it back through the tray, `rounds` times in a row:
# a click on the icon (the suite's open_panel) and "Open Stashwick". Each round starts with the
# library window active, as a person has it before minimizing it: a click on the icon right
# after the window with the focus left the screen must open the panel all the same.
restore_through_the_tray() {
  local round
  for ((round = 1; round <= rounds; round++)); do
    xdotool windowminimize "$library"
    wait_for "the library window to be minimized (round $round)" is_minimized "$library"
    open_panel
    press "Open Stashwick"
    wait_for "the library window to come back (round $round)" is_restored "$library"
    wait_for "the library window to be active (round $round)" is_active "$library"
  done
  echo "   $rounds of $rounds rounds in a row"
}

restore_by_a_second_start() {
  xdotool windowminimize "$library"
  wait_for "the library window to be minimized" is_minimized "$library"
  second_start
  wait_for "the library window to come back" is_restored "$library"
  wait_for "the library window to be active" is_active "$library"
}

# Opens the settings from the panel's gear: whole in the work area, active, offering the
# global shortcut (on X11 it is the program's own key grab); Escape closes them.
expect_settings_offer_the_shortcut() {
  open_panel
  press "Settings"
  wait_for "the settings window" find_window 520 520
  settings=$found
  wait_for "the settings window to be active" is_active "$settings"
  expect_in_work_area "the settings window" "$settings"
  shows_text "Press this shortcut in any app to save the link you copied." ||
    fault "on X11 the settings do not offer the global shortcut"
  shot settings-open
  xdotool key Escape
  wait_for "Escape to close the settings window" is_gone "$settings"
}
