#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Stashwick and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
if [ -x build/shell/stashwick ]; then
  exec build/shell/stashwick "$@"
fi
echo "Stashwick's libraries are built; the application itself is not built yet."
