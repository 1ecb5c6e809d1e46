#!/bin/sh
# Installs the build into a temporary prefix as a user's `cmake --install` would, then runs
# the X11 test program against the installed programs on a private Xvfb display.
#   run-installed.sh CMAKE BUILD_DIR TEST_PROGRAM [TEST_ARGUMENTS...]
set -eu
cmake=$1
build=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
STASHWICK_TEST_INSTALL_PREFIX=$prefix "$(dirname "$0")/run-under-xvfb.sh" "$@"
