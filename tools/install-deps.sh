#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Stashwick needs.
# Shared by the README's two commands; safe to run again.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache git
  # Qt 6 (core, widgets, images, multimedia, web views) and coroutines
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  qt6-multimedia-dev qt6-webengine-dev qcoro-qt6-dev
  # text, links, languages, HTTP
  libicu-dev libcld2-dev libcurl4-openssl-dev libssl-dev
  # the library file's fast reader
  libsimdjson-dev
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # speech
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  # real recorded speech for the speech tests
  pocketsphinx-testdata
  # colour emoji in captions and titles
  fonts-noto-color-emoji
  # global shortcut
  libxcb1-dev libxcb-keysyms1-dev
  # a mail with attachments, and the mail program's name, where the desktop has no portal
  xdg-utils
  # the shell's tests: an X server of their own with synthetic key presses, and a font
  xvfb xauth libxcb-xtest0-dev fonts-dejavu-core
  # the desktop suite and the viewer's X11 tests: a window manager, a tray host, X input,
  # the clipboard, window facts and screenshots
  openbox trayer xdotool xclip x11-utils imagemagick
  # tests: frameworks, loopback servers, fixtures made at test time, a private session bus
  libgtest-dev libgmock-dev libcpp-httplib-dev openssl ffmpeg dbus-daemon
  # the benchmarks' peers (bench/run-all.sh): programs a user would run for the same jobs
  curl jq python3
  # the transcription benchmark's peer: Debian's own recogniser program on the same model
  pocketsphinx
  # the application benchmark's desktop: a tray host for the program's icon on Xvfb
  trayer dbus-daemon
  # fuzzing: clang's libFuzzer runtime
  clang libclang-rt-14-dev
)

export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root (it uses apt-get)." >&2
  exit 1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
