# A Wayland desktop for the suites: sway on its headless back end with no input devices,
# the pointer through the suites' own virtual pointer (wl-input.py), keys through wtype, the
# clipboard through wl-copy (and xclip, an X11 program through XWayland), screenshots through
# grim and window facts from sway's tree.
# Sourced after common.sh; sway refuses root, so the suites run this as a user of their own.

readonly screen_width=1280 screen_height=1000 desktop_colour="#335577"

start_sway() {
  cat >"$tmp/sway.conf" <<CONF
output HEADLESS-1 resolution ${screen_width}x$screen_height position 0 0 bg $desktop_colour solid_color
# X11 programs run through XWayland, started with sway: one started for the first X11
# program would miss what that program puts on the clipboard as it starts.
xwayland force
default_border normal
# As the large desktops do with a request that carries a valid token: focus the window.
focus_on_window_activation focus
CONF
  export SWAYSOCK=$XDG_RUNTIME_DIR/sway.sock WL_INPUT_EXTENT=${screen_width}x$screen_height
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    sway --config "$tmp/sway.conf" >"$tmp/sway.log" 2>&1 &
  sway_pid=$!
  wait_for "sway's socket" test -S "$SWAYSOCK"
  wait_for "sway to answer" swaymsg -q -t get_version
  # The X display XWayland serves, as sway hands it to the programs it starts.
  swaymsg -q exec "printf %s \"\$DISPLAY\" >$tmp/x-display"
  wait_for "the X display of XWayland" test -s "$tmp/x-display"
  x_display=$(cat "$tmp/x-display")
  # sway's window manager for X11 programs marks the root window once it is up.
  wait_for "sway's X11 window manager" sh -c "DISPLAY=$x_display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window"
  WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
  export WAYLAND_DISPLAY
  # A pointer and a keyboard that stay in the seat, as a person's do: a seat without them
  # stops offering them, and a program then misses the first click or key of each new one
  # while it asks for them again. The pointer is the one every click of the suite comes
  # from (see wl-input.py), through a pipe each way.
  mkfifo "$tmp/pointer.in" "$tmp/pointer.out"
  python3 "$lib/wl-input.py" serve <"$tmp/pointer.in" >"$tmp/pointer.out" 2>"$tmp/pointer.log" &
  exec {pointer_in}>"$tmp/pointer.in" {pointer_out}<"$tmp/pointer.out"
  wtype -s 86400000 >"$tmp/held-keyboard.log" 2>&1 &
  wait_for "the seat's pointer and keyboard" sh -c "swaymsg -t get_inputs | jq -e 'map(.type) | index(\"pointer\") and index(\"keyboard\")' >/dev/null"
  # The program runs natively on Wayland.
  export QT_QPA_PLATFORM=wayland
}

# A screenshot of the settled screen: right after a workspace changes sway may hand over a
# frame with nothing but the background drawn, so where a bar is up (bar_colour, its
# #RRGGBB) the picture is taken again until it shows it.
take_screenshot() {
  local tries=0
  grim "$1"
  while [ -n "${bar_colour:-}" ] && ((tries < 50)) &&
    [ "$(convert "$1" -format "#%[hex:p{2,2}]" info:)" != "$bar_colour" ]; do
    sleep 0.05
    grim "$1"
    tries=$((tries + 1))
  done
}

# Clicks once the pointer is there, and returns once the compositor has taken the click.
click_at() {
  local answer=
  echo "click $1 $2 ${3:-left}" >&"$pointer_in"
  read -r answer <&"$pointer_out" || true
  [ "$answer" = done ] || fail "the suite's pointer did not click at $1,$2: $(cat "$tmp/pointer.log")"
}

# wl-copy returns before the compositor has taken its copy: a click right after it could
# reach the program before the new copy does. Another client reading it back is after it.
copy_link() {
  printf "%s" "$1" | wl-copy
  wait_for "the copy to be on the clipboard" sh -c '[ "$(wl-paste -n 2>/dev/null)" = "$1" ]' - "$1"
}

# A copy in an X11 program, made while an X11 window has the focus, as a person's copy is
# (XWayland hands an X11 copy on to Wayland programs only then): a window of the suite's own
# (ImageMagick's display) comes up, xclip copies, and the window goes again. xclip holds the
# X clipboard until another program takes it; Wayland programs get it as
# "text/plain;charset=utf-8" alone.
copy_link_in_x11() {
  local window
  DISPLAY=$x_display display -title "an X11 program" -size 200x200 xc:grey &
  window=$!
  wait_for "the X11 program to have the focus" x11_program_focused
  # From a file, not a pipe: the job is xclip itself, which the suite ends with the others.
  printf "%s" "$1" >"$tmp/x11-copy"
  DISPLAY=$x_display xclip -selection clipboard -quiet "$tmp/x11-copy" >/dev/null 2>&1 &
  wait_for "the X11 program's copy to reach Wayland" sh -c '[ "$(wl-paste -n 2>/dev/null)" = "$1" ]' - "$1"
  [ "$(wl-paste -l)" = "text/plain;charset=utf-8" ] ||
    fail "XWayland offers the X11 program's copy as $(wl-paste -l | paste -sd ' '), not as UTF-8 text alone"
  close_x11_program "$window"
}

# The X11 program's window stays in sway's tree a while after the program ends, above the
# program's windows, taking the clicks there and handing the focus on as it goes: the next
# step waits for it to be gone.
close_x11_program() {
  stop "$1"
  wait_for "the X11 program's window to go" x11_program_gone
}

x11_program_gone() {
  ! swaymsg -t get_tree | jq -e '.. | objects | select(.shell? == "xwayland" and .name == "an X11 program")' >/dev/null
}

x11_program_focused() {
  swaymsg -t get_tree |
    jq -e '.. | objects | select(.focused? == true and .shell? == "xwayland" and .name == "an X11 program")' >/dev/null
}

key() {
  wtype "$@"
}

# The program's windows in sway's tree, one JSON object a line: con id, title, focused,
# visible, floating, the window's own area (x y w h) and its title bar's middle (tx ty; the
# title bar lies just above the container's area).
program_windows() {
  swaymsg -t get_tree | jq -c --argjson pid "$program" '
    .. | objects | select(.pid? == $pid) |
    {id, name, focused, visible, floating: (.type == "floating_con"),
     x: (.rect.x + .window_rect.x), y: (.rect.y + .window_rect.y),
     w: .window_rect.width, h: .window_rect.height,
     tx: (.rect.x + .rect.width / 2 | floor), ty: (.rect.y - .deco_rect.height / 2 | floor)}'
}

describe_windows() {
  program_windows
}

# Sets $found (a con id) and X Y WIDTH HEIGHT TITLE_X TITLE_Y to the program's shown window
# with a width in [MIN, MAX].
find_window() {
  local line
  line=$(program_windows | jq -r --argjson min "$1" --argjson max "$2" \
    'select(.visible and .w >= $min and .w <= $max) | "\(.id) \(.x) \(.y) \(.w) \(.h) \(.tx) \(.ty)"' | head -n 1)
  [ -n "$line" ] || return 1
  read -r found X Y WIDTH HEIGHT TITLE_X TITLE_Y <<<"$line"
}

# Sets $found (a con id) and X Y WIDTH HEIGHT to a shown window of the program other than
# the ones named (con ids).
find_other_window() {
  local line
  line=$(program_windows | jq -r --arg others " $* " \
    'select(.visible) | select(" \(.id) " as $me | $others | contains($me) | not) | "\(.id) \(.x) \(.y) \(.w) \(.h)"' | head -n 1)
  [ -n "$line" ] || return 1
  read -r found X Y WIDTH HEIGHT <<<"$line"
}

# Reads the window's own area (con id) into X Y WIDTH HEIGHT.
read_window() {
  read -r X Y WIDTH HEIGHT < <(window_facts "$1" '"\(.x) \(.y) \(.w) \(.h)"')
}

window_facts() {
  program_windows | jq -r --argjson id "$1" "select(.id == \$id) | $2"
}

is_gone() {
  [ "$(window_facts "$1" .visible)" != true ]
}

# Focused and on the shown workspace: as far forward as a window comes.
is_forward() {
  [ "$(window_facts "$1" '.focused and .visible')" = true ]
}

# Whether the window shows on the screen: less than half its area is the desktop's
# background. (sway can count a window focused and on the shown workspace while the screen
# shows none of it.)
window_drawn() {
  local background
  read_window "$1"
  take_screenshot "$tmp/window.png"
  background=$(convert "$tmp/window.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage -fill white -opaque "$desktop_colour" \
    -fill black +opaque white -format '%[fx:mean < 0.5 ? 0 : 1]' info:)
  [ "$background" = 0 ]
}

# Focused, on the shown workspace and to be seen there. sway 1.7 applies an activation to
# its tree but draws it only with its next change (a person's next move of the pointer); an
# empty command is such a change.
is_in_front() {
  is_forward "$1" && swaymsg -q nop && window_drawn "$1"
}

no_window_of_width() {
  ! find_window "$1" "$2"
}

# Out of sight, as a minimized window is: sway has no minimized state, so the window goes to
# a workspace that is not shown.
put_out_of_sight() {
  swaymsg "[con_id=$1] move container to workspace 2" >/dev/null
  swaymsg "workspace 1" >/dev/null
}

# Where a control that AT-SPI places in a window lies on the screen: in that window, which is
# the program's one of that size.
place_of_control() {
  local line
  line=$(program_windows | jq -r --argjson w "$WIN_W" --argjson h "$WIN_H" \
    'select(.visible and .w == $w and .h == $h) | "\(.x) \(.y)"' | head -n 1)
  [ -n "$line" ] || fail "no shown window of the program is ${WIN_W}x$WIN_H, the size of the one holding the control"
  read -r CX CY <<<"$line"
  CX=$((CX + $3)) CY=$((CY + $4))
}
