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
# The test command's compile flags, warnings stopping the build as they stop it there (Debian
# 12's g++ builds without any), so that every object the test command compiled on this machine
# comes from ccache. A new build folder leaves the tests out, whose frameworks the run set does
# not install; one the test command made keeps them.
new_folder=()
[ -f build/CMakeCache.txt ] || new_folder=(-DSTASHWICK_TESTS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTASHWICK_WERROR=ON "${new_folder[@]}"
# The programs bring along what they need at run time (the mascot's art).
cmake --build build --parallel "$(nproc)" --target stashwick stashwick-share
exec build/bin/stashwick "$@"
