#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick's two programs (not its tests) and
# starts it in the desktop's tray (or as a small window where the desktop has no tray). A
# second start brings the running one forward.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no desktop session here to show Stashwick in (neither DISPLAY nor WAYLAND_DISPLAY" \
    "is set): run this from a terminal of a desktop session." >&2
  exit 1
fi
bash tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The programs bring along what they need at run time (the mascot's art).
cmake --build build --parallel "$(nproc)" --target stashwick stashwick-share
exec build/bin/stashwick "$@"
