#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
bash tools/check-format.sh
bash tools/build.sh -DSTASHWICK_TESTS=ON -DSTASHWICK_WERROR=ON
# The fuzz targets build with clang alone, so only this keeps them from rotting unseen: each
# builds and runs briefly on its seed corpus.
bash tools/run-fuzzers.sh 5
bash tools/check-clang-compiles.sh
export QT_QPA_PLATFORM=offscreen
build_dir=${STASHWICK_BUILD_DIR:-build}
# A hung test is stopped after two minutes. A test that fails is tried once more, alone, and
# named below when the retry passes: that is a guard only, for a test to fix, not a pass
# (tools/test-on-busy-cores.sh finds such tests).
if ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 120; then
  exit 0
fi
mapfile -t failed < <(sed 's/^[0-9]*://' "$build_dir/Testing/Temporary/LastTestsFailed.log")
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 120 --rerun-failed
printf '\nrun-tests: these tests failed and passed only when tried again; each is a fault to find:\n'
printf '  %s\n' "${failed[@]}"
