#!/usr/bin/env bash
# Installs the Debian 12 packages Stashwick needs, in two sets:
#   install-deps.sh run    what building and running the program needs (the README's run command)
#   install-deps.sh test   that, and what its tests, fuzzing and benchmarks need as well
# Safe to run again. Run by a user who is not root, it checks only: when every package is
# there it does nothing, and otherwise it names the missing ones and the sudo command that
# installs them.
set -euo pipefail

run_packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache git
  # Qt 6 (core, widgets, images, multimedia, web views) and coroutines
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  qt6-multimedia-dev qt6-webengine-dev qcoro-qt6-dev
  # Qt's platform plugin for Wayland sessions: without it the program runs through XWayland
  qt6-wayland
  # text, links, languages, HTTP
  libicu-dev libcld2-dev libcurl4-openssl-dev libssl-dev
  # the public suffixes no cookie may be set for, opened at the first cookie for a domain
  libpsl5 publicsuffix
  # the library file's fast reader, and the checksum that tells its bytes apart
  libsimdjson-dev zlib1g-dev
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # the player's decoders, which a save asks GStreamer about before it keeps a video
  libgstreamer1.0-dev
  # speech
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # colour emoji in captions and titles
  fonts-noto-color-emoji
  # global shortcut
  libxcb1-dev libxcb-keysyms1-dev
  # a mail with attachments, and the mail program's name, where the desktop has no portal
  xdg-utils
)

test_packages=(
  # real recorded speech for the speech tests
  pocketsphinx-testdata
  # the shell's tests: an X server of their own with synthetic key presses, and a font
  xvfb xauth libxcb-xtest0-dev fonts-dejavu-core
  # the X desktops of the desktop suites and the viewer's X11 tests: a window manager, two
  # tray hosts (one over XEmbed, one over D-Bus with its settings daemon), X input, the
  # clipboard, window facts and screenshots
  openbox trayer xfce4-panel xfconf xdotool xclip x11-utils imagemagick
  # the Wayland desktop of the desktop suites: a compositor, a bar with a tray, keys, the
  # clipboard and screenshots (the pointer is the suites' own client), and the X server of
  # its X11 programs (the program on XWayland, xclip)
  sway waybar wtype wl-clipboard grim xwayland
  # the desktop suites find buttons by their accessible names; the program runs in a
  # network namespace of its own with a loopback site
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 iproute2 util-linux
  # tests: frameworks, loopback servers, fixtures made at test time, a private session bus
  libgtest-dev libgmock-dev libcpp-httplib-dev openssl ffmpeg dbus-daemon
  # the race suite's two mounts of one library folder that share no locks
  bindfs fuse3
  # the benchmarks' peers (bench/run-all.sh): programs a user would run for the same jobs
  curl jq python3
  # the transcription benchmark's peer: Debian's own recogniser program on the same model
  pocketsphinx
  # the layout check of the test command (tools/check-format.sh): clang-format 14
  clang-format
  # fuzzing: clang's libFuzzer runtime
  clang libclang-rt-14-dev
)

case "${1:-}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: install-deps.sh run|test" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  {
    echo "These Debian packages are missing: ${missing[*]}"
    echo "Install them with:"
    echo "  sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}"
    echo "then run this command again (as yourself, not with sudo)."
  } >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
