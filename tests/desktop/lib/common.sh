# The parts every desktop suite shares: steps that end with a screenshot, waits on conditions,
# the program installed into a temporary prefix with a home of its own, a session bus of the
# suite's own, the site the program saves from (see in-site.sh), and its controls found by
# their accessible names. A suite sources this after setting `suite` (its name in the
# screenshots' names), `shots` (their folder) and defining `take_screenshot FILE` and
# `click_at X Y [left|right]`; it defines `place_of_control` where the screen position of a
# control is not what AT-SPI reports (Wayland).

# Debian's own programs, never a version manager's shims: pyatspi is Debian's python's.
export PATH="/usr/bin:/bin:/usr/sbin:/sbin:$PATH"
readonly lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly offline="You're offline, or the connection dropped."
tmp=$(mktemp -d)
chmod 755 "$tmp"
step=setup
step_started=$SECONDS
program=
launcher=
# NAME=VALUE settings of the program's environment alone.
program_env=()

# Skips the suite (exit 77) when a tool it needs is missing: TOOL:PACKAGE...
need_tools() {
  local pair
  for pair in "$@"; do
    if ! command -v "${pair%%:*}" >/dev/null 2>&1; then
      echo "${pair%%:*} is missing (package ${pair#*:}; tools/install-deps.sh test installs it): the $suite desktop suite is skipped" >&2
      exit 77
    fi
  done
}

need_namespaces() {
  if ! unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "unshare fails here (no user namespaces): the program cannot be kept off the network; the $suite desktop suite is skipped" >&2
    exit 77
  fi
}

# Stops a process this script started and waits for its end.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Stops what is still running of what this script started, in the reverse order.
stop_everything() {
  local pids pid
  pids=$(jobs -p | tac)
  for pid in $pids; do stop "$pid"; done
  [ -n "${DESKTOP_KEEP_TMP:-}" ] && echo "kept $tmp" >&2 || rm -rf "$tmp"
}
trap stop_everything EXIT
# The screenshots of an earlier run of the suite would pass for this run's.
rm -f "$shots/desktop-$suite-"*.png

shot() {
  mkdir -p "$shots"
  take_screenshot "$shots/desktop-$suite-$1.png"
}

fail() {
  echo "FAILED in the $suite desktop's step '$step': $*" >&2
  shot "failed-$step" 2>/dev/null && echo "screenshot: $shots/desktop-$suite-failed-$step.png" >&2
  if declare -F describe_windows >/dev/null; then
    echo "--- the program's windows ---" >&2
    describe_windows >&2 || true
  fi
  if [ -f "$tmp/program.log" ]; then
    echo "--- the program's output ---" >&2
    tail -n 40 "$tmp/program.log" >&2
  fi
  exit 1
}

# A fault the steps after it do not hang on (a place, a text): with DESKTOP_KEEP_GOING=1 the
# suite says so and goes on, to show every such fault of a run, and fails at its end.
faults=0
fault() {
  if [ "${DESKTOP_KEEP_GOING:-0}" = 1 ]; then
    echo "FAULT in the $suite desktop's step '$step': $*" >&2
    shot "fault-$step" 2>/dev/null || true
    faults=$((faults + 1))
  else
    fail "$@"
  fi
}

# Ends the suite: passed, or failed with the faults it went on past.
finish() {
  if ((faults > 0)); then
    echo "the $suite desktop suite went on past $faults faults" >&2
    exit 1
  fi
  echo "the $suite desktop suite passed"
}

begin() {
  step=$1
  step_started=$SECONDS
  echo "== $suite: $step"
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
    ((SECONDS < deadline)) || ${on_timeout:-fail} "waited $seconds s for $what"
    ((SECONDS < deadline)) || return 0
    sleep 0.1
  done
}

# wait_for, for an outcome the steps after it do not hang on: its time-out is a fault.
expect_within() {
  on_timeout=fault wait_for "$@"
}

# --- the program ---------------------------------------------------------------------------

install_program() {
  prefix=$tmp/prefix
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null
}

# A home of the program's own, on a session bus of the suite's own with the accessibility
# bus behind it, where the program's controls are read by name.
setup_home() {
  # A home as a desktop user has one, with the folder saves are copied to.
  mkdir -p "$tmp/home/Downloads" "$tmp/data/Stashwick" "$tmp/config" "$tmp/cache"
  mkdir -m 700 "$tmp/runtime"
  export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
  export XDG_RUNTIME_DIR=$tmp/runtime
  # No sound server: none runs on these desktops, and none is named elsewhere.
  # An X11 desktop is not a Wayland session, whatever the session the suite was started from.
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE PULSE_SERVER DISPLAY SWAYSOCK XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
  # The terms were accepted at an earlier launch.
  cat >"$tmp/data/Stashwick/preferences.json" <<'JSON'
{"format": 1, "values": {"terms.acceptedAt": {"number": 789000000.0}}}
JSON
  site_link=$(bash "$lib/make-site.sh" "$tmp/site")
}

start_session_bus() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/session-bus" >"$tmp/dbus.log" 2>&1 &
  wait_for "the session bus" test -S "$tmp/session-bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/session-bus
}

# Starts the program, and the watcher of its accessible windows (atspi.py) with it so that
# it hears of every window the program opens.
start_program() {
  rm -f "$tmp/program.pid" "$tmp/a11y.sock"
  "$lib/in-site.sh" "$tmp/site" "$tmp/program.pid" env "${program_env[@]}" "$prefix/bin/stashwick" \
    >>"$tmp/program.log" 2>&1 &
  launcher=$!
  wait_for "the program to start" test -s "$tmp/program.pid"
  program=$(cat "$tmp/program.pid")
  python3 "$lib/atspi.py" watch "$program" "$tmp/a11y.sock" >>"$tmp/atspi.log" 2>&1 &
  a11y_watcher=$!
  wait_for "the watcher of the program's accessible windows" test -S "$tmp/a11y.sock"
}

stop_program() {
  stop "$launcher"
  stop "$a11y_watcher"
}

# Asks the watcher of the program's accessible windows (see atspi.py).
a11y() {
  python3 "$lib/atspi.py" ask "$tmp/a11y.sock" "$@"
}

# A second start of the program as a launcher makes it, with the environment given
# (NAME=VALUE...): it hands over to the running one and ends.
second_start() {
  env "$@" "$lib/in-site.sh" "$tmp/site" "$tmp/second.pid" "$prefix/bin/stashwick" >>"$tmp/program.log" 2>&1 ||
    fail "the second start did not end well"
}

# Whether the program has ended: gone, or a zombie.
program_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$program/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ]
}

history_file() {
  echo "$XDG_DATA_HOME/Stashwick/history.json"
}

# Whether the history holds an ended attempt at the link.
attempt_recorded() {
  [ -f "$(history_file)" ] && jq -e --arg url "$1" 'any(.[]; .source.url == $url)' "$(history_file)" >/dev/null
}

# Whether the history holds the link's attempt, ended with the offline sentence.
failed_offline() {
  [ -f "$(history_file)" ] &&
    jq -e --arg url "$1" --arg message "$offline" \
      'any(.[]; .source.url == $url and .outcome == "failed" and .message == $message)' \
      "$(history_file)" >/dev/null
}

saved_to_the_end() {
  [ -f "$(history_file)" ] &&
    jq -e --arg url "$1" 'any(.[]; .source.url == $url and .outcome == "saved")' "$(history_file)" >/dev/null
}

# A link of the site's with no page behind it: an attempt at it ends at once, failed.
missing_page() {
  echo "https://www.example.org/watch/missing-$1"
}

# --- controls by name ----------------------------------------------------------------------

# Sets CX CY (the centre of the program's shown control NAME on the screen) and the control's
# window size WIN_W WIN_H; fails saying "no such button" where the program's shown windows
# hold no such control. Callers wait for the window that should hold it first; its controls
# reach the accessibility bus after it is on the screen, long after on a busy computer, so
# they are waited for as well.
find_control() {
  local out status=1
  local deadline=$((SECONDS + ${wait_seconds:-30}))
  until ((status == 0)); do
    status=0
    out=$(a11y find "$@" 2>"$tmp/atspi.err") || status=$?
    case $status in
    0) ;;
    2) wait_for "the program's windows on the accessibility bus" a11y windows >/dev/null ;;
    3) ((SECONDS < deadline)) || fail "$(cat "$tmp/atspi.err")"
       sleep 0.1 ;;
    *) fail "$(cat "$tmp/atspi.err")" ;;
    esac
  done
  local x y width height wx wy
  read -r x y width height wx wy WIN_W WIN_H <<<"$out"
  if declare -F place_of_control >/dev/null; then
    place_of_control "$x" "$y" "$wx" "$wy"
  else
    CX=$x CY=$y
  fi
  CX=$((CX + width / 2)) CY=$((CY + height / 2))
}

# Clicks the program's control named NAME (of the role ROLE, a push button unless given).
press() {
  find_control "$1" "${2:-push button}"
  click_at "$CX" "$CY"
}

# Whether a shown window of the program holds a control or text that reads TEXT.
shows_text() {
  a11y texts 2>/dev/null | grep -qxF "$1"
}

# --- the site's video in the library -------------------------------------------------------

# Whether the picture in the crop (WIDTHxHEIGHT+X+Y of the screen) moves on from one look to
# the next, three times running: a player stuck on its first frame, or one that only drew
# once, does not.
picture_keeps_moving() {
  local crop=$1 moves=0
  rm -f "$tmp/picture-before.png"
  while ((moves < 4)); do
    take_screenshot "$tmp/screen.png"
    convert "$tmp/screen.png" -crop "$crop" +repage "$tmp/picture-now.png"
    if [ -f "$tmp/picture-before.png" ] &&
      [ "$(compare -metric AE "$tmp/picture-before.png" "$tmp/picture-now.png" null: 2>&1)" = 0 ]; then
      return 1
    fi
    mv "$tmp/picture-now.png" "$tmp/picture-before.png"
    moves=$((moves + 1))
  done
}

# Fails unless the rectangle PX PY PW PH (the panel) lies next to IX IY IW IH (the icon):
# no more than 16 pixels apart either way, as a menu is next to what opened it.
expect_next_to_icon() {
  local px=$1 py=$2 pw=$3 ph=$4 ix=$5 iy=$6 iw=$7 ih=$8 gap_x gap_y
  gap_x=$((ix - (px + pw) > px - (ix + iw) ? ix - (px + pw) : px - (ix + iw)))
  gap_y=$((iy - (py + ph) > py - (iy + ih) ? iy - (py + ph) : py - (iy + ih)))
  if ((gap_x > 16 || gap_y > 16)); then
    fault "the panel (${pw}x$ph at $px,$py) is not next to the icon (${iw}x$ih at $ix,$iy)"
  fi
}

# Sets IX IY IW IH to the box around what differs between two screenshots: an icon that
# appeared on a bar. Fails the step when nothing differs.
box_of_change() {
  local box
  box=$(convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info:)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "nothing new on the bar ($box)"
  IW=${BASH_REMATCH[1]} IH=${BASH_REMATCH[2]} IX=${BASH_REMATCH[3]} IY=${BASH_REMATCH[4]}
  ((IW > 0 && IW < 200 && IH > 0 && IH < 200)) || fail "more than an icon changed on the bar (${IW}x$IH at $IX,$IY)"
}

# Whether an item is registered with the StatusNotifierItem watcher of the session bus.
item_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | grep -q 'string "'
}

# Whether a tray host is registered with the StatusNotifierItem watcher of the session bus.
tray_host_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

# A tray host started after the program (the suite's start_tray_host) gets the program's
# icon, drawn (the suite's icon_drawn sets IX IY IW IH) to fill its slot on the bar of
# bar_height pixels, and the panel window of a desktop with no tray leaves.
expect_late_tray_host_used() {
  start_tray_host
  wait_for "the program's icon to register with the tray host" item_registered
  wait_for "the icon on the bar" icon_drawn
  expect_within "the panel window to leave once the icon is there" no_window_of_width 340 340
  ((IW * 2 >= bar_height && IH * 2 >= bar_height)) ||
    fault "the icon (${IW}x$IH) does not fill its slot on the $bar_height-pixel bar"
}

# Sets IX IY IW IH to the icon drawn on the bar that covers X Y WIDTH HEIGHT of the screen.
icon_on_bar() {
  local box
  take_screenshot "$tmp/bar.png"
  box=$(python3 "$lib/icon-on-bar.py" "$tmp/bar.png" "$@") || return 1
  read -r IX IY IW IH <<<"$box"
}

# The panel's power button ends the program.
expect_quit_from_the_panel() {
  open_panel
  press "Quit Stashwick"
  wait_for "the program to end" program_ended
}

# The link on the clipboard before the start (missing_page 9) was not saved: nothing reads
# the clipboard without the user's click, key or paste.
expect_nothing_saved_unasked() {
  if attempt_recorded "$(missing_page 9)"; then
    fault "the program saved the link copied before its start with no click, key or paste"
  fi
}

# A link copied just before is saved by the first opening of the panel (the suite's
# open_panel).
expect_first_opening_saves() {
  copy_link "$1"
  open_panel
  wait_for "the copied link's attempt to end" attempt_recorded "$1"
}

# On a desktop with no tray, a text that names the tray also says what to do without one.
expect_no_text_points_only_at_a_tray() {
  if a11y texts | grep -i "system tray" | grep -vi "no tray"; then
    fault "on a desktop with no tray the program tells the user to click its icon in the system tray"
  fi
}
