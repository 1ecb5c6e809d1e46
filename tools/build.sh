#!/usr/bin/env bash
# Configures and builds Stashwick into build/ (RelWithDebInfo, Ninja, ccache).
# Extra arguments go to CMake's configure step, e.g. -DSTASHWICK_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${STASHWICK_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
