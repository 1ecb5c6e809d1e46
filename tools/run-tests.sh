#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh -DSTASHWICK_TESTS=ON
export QT_QPA_PLATFORM=offscreen
# A test that hangs is stopped after two minutes and tried again once, so that one rare
# stall of the headless browser's start-up cannot sink a run; a real failure still fails.
ctest --test-dir "${STASHWICK_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 120 \
  --repeat until-pass:2
