#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick and starts it in the desktop's tray
# (or as a small window where the desktop has no tray). A second start brings the running
# one forward.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Stashwick is built (build/bin/stashwick) but there is no desktop session to show it in." >&2
  exit 1
fi
exec build/bin/stashwick "$@"
