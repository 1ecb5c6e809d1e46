# Picture in picture on sway, as a person sees it: the site's video saved, opened in the
# viewer and sent to its small window, which a tiling desktop must float above the tiled
# windows rather than lay in its grid; given back, the window goes and the viewer plays on.
# Sourced by sway-suite.sh after sway.sh, with the library window ($library) in front.

readonly pip_title="Picture in Picture" pip_width=400

# Sets $pip (a con id) and X Y WIDTH HEIGHT to the program's picture in picture window.
find_pip_window() {
  local line
  line=$(program_windows | jq -r --arg title "$pip_title" \
    'select(.name == $title) | "\(.id) \(.x) \(.y) \(.w) \(.h)"' | head -n 1)
  [ -n "$line" ] || return 1
  read -r pip X Y WIDTH HEIGHT <<<"$line"
}

# The history tells of a save as its commit ends, before the library window shows the item.
saved_item_shown() {
  a11y find "Saved item" "list item" >/dev/null 2>&1
}

pip_button_shown() {
  a11y find "$pip_title" "push button" >/dev/null 2>&1
}

no_pip_button() {
  ! pip_button_shown
}

# Whether the viewer says that its video plays in the small window.
video_elsewhere() {
  shows_text "Playing in $pip_title"
}

no_video_elsewhere() {
  ! video_elsewhere
}

# The window opens in a stand-in shape and takes the video's once its first frame shows there,
# which on a loaded machine comes after the window: the site's clip is 4:3.
pip_in_the_videos_shape() {
  find_pip_window && ((WIDTH * 3 == HEIGHT * 4))
}

no_pip_window() {
  ! find_pip_window
}

# The window is as the viewer makes it: the design's width, the video's shape within a square
# and a third of it, and small beside the screen.
pip_size_as_designed() {
  ((WIDTH == pip_width && HEIGHT >= pip_width / 3 && HEIGHT <= pip_width)) &&
    ((WIDTH * 2 <= screen_width && HEIGHT * 2 <= screen_height))
}

# Whether the window lies over the library window, in part at least: where the two meet, the
# screen shows the one above.
pip_over_library() {
  read_window "$library"
  local lx=$X ly=$Y lw=$WIDTH lh=$HEIGHT
  find_pip_window || return 1
  ((X < lx + lw && lx < X + WIDTH && Y < ly + lh && ly < Y + HEIGHT))
}

# What an X11 window manager floats a window by: a utility window's type, and a fixed size
# (the least and the most the same).
expect_utility_window_hints() {
  local window hints
  window=$(swaymsg -t get_tree | jq -r --argjson id "$pip" '.. | objects | select(.id? == $id) | .window')
  DISPLAY=$x_display xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY ||
    fault "the picture in picture window is no utility window to the X11 window manager"
  hints=$(DISPLAY=$x_display xprop -id "$window" WM_NORMAL_HINTS)
  local least most
  least=$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
  most=$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
  [ -n "$least" ] && [ "$least" = "$most" ] && [ "$least" = "$WIDTH by $HEIGHT" ] ||
    fault "the picture in picture window's size is not fixed at ${WIDTH}x$HEIGHT for the X11 window manager" \
      "(least ${least:-none}, most ${most:-none})"
}

expect_picture_in_picture_above_the_others() {
  # Shared from another program, as its share menu does; nothing is on the panel to hold it.
  "$prefix/bin/stashwick-share" "$site_link" >/dev/null
  wait_seconds=90 wait_for "the shared video to be saved from the site" saved_to_the_end "$site_link"
  # A page that names no caption or creator is saved under the plain title.
  wait_for "the saved item in the library window" saved_item_shown
  press "Saved item" "list item"
  key -k Return
  wait_for "the viewer's picture in picture button" pip_button_shown
  press "$pip_title"
  wait_for "the picture in picture window" find_pip_window
  expect_within "the picture in picture window to take the video's shape" pip_in_the_videos_shape
  [ "$(window_facts "$pip" .floating)" = true ] ||
    fault "picture in picture is tiled (${WIDTH}x$HEIGHT) instead of floating above the other windows"
  pip_size_as_designed || fault "the picture in picture window is ${WIDTH}x$HEIGHT, not $pip_width wide" \
    "in the video's shape and small on the ${screen_width}x$screen_height screen"
  [ "$mode" != xwayland-no-tray ] || expect_utility_window_hints
  ((X >= 0 && Y >= 0 && X + WIDTH <= screen_width && Y + HEIGHT <= screen_height)) ||
    fault "the picture in picture window (${WIDTH}x$HEIGHT at $X,$Y) is not whole on the screen"
  [ "$(window_facts "$pip" .visible)" = true ] || fault "the picture in picture window is not on the shown workspace"
  pip_over_library || fault "the picture in picture window does not lie over the library window"
  # The moving picture shows where the window lies over the library window: it is above it.
  # On a loaded machine the player takes a while to give up on a sound server.
  find_pip_window
  wait_seconds=90 expect_within "the video to play in the picture in picture window" \
    picture_keeps_moving "${WIDTH}x$HEIGHT+$X+$Y"
  video_elsewhere || fault "the viewer does not say the video plays in picture in picture"
  shot picture-in-picture-above-the-library
  echo "   picture in picture: ${WIDTH}x$HEIGHT at $X,$Y, $(window_facts "$pip" 'if .focused then "focused" else "not focused" end')"
  if [ "$mode" = xwayland-no-tray ]; then
    # The suite's pointer loses its press in a floating X11 window (see the panel window's
    # step in sway-suite.sh): given back with the desktop's own close, as a person's key for
    # it does.
    swaymsg -q "[con_id=$pip] kill"
  else
    press "Back to the Viewer"
  fi
  wait_for "the picture in picture window to go" no_pip_window
  wait_for "the viewer to take the video back" no_video_elsewhere
  expect_within "the library window to come forward with the video" is_in_front "$library"
  shot picture-in-picture-given-back
  # The library as the steps after this one expect it: its grid, no player running.
  key -k Escape
  wait_for "Escape to leave the viewer" no_pip_button
}
