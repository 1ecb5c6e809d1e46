#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
bash tools/build.sh -DSTASHWICK_TESTS=ON
# The fuzz targets build with clang alone, so only this keeps them from rotting unseen: each
# builds and runs briefly on its seed corpus.
bash tools/run-fuzzers.sh 5
bash tools/check-clang-compiles.sh
export QT_QPA_PLATFORM=offscreen
# A hung test is stopped after two minutes and tried once more. That is a guard only: a test
# that needs it on a busy machine is a test to fix (tools/test-on-busy-cores.sh finds them).
ctest --test-dir "${STASHWICK_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 120 \
  --repeat until-pass:2
