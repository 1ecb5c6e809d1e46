#!/usr/bin/env bash
# Runs the README's test command as a busy two-core CI machine would: on a fresh clone of
# the committed HEAD, pinned to two cores that busy loops keep loaded, several runs in a
# row. It fails on a failing run, and also when any test passed only on its retry, since
# such a test depends on the machine's speed.
# usage: tools/test-on-busy-cores.sh [runs, default 3] [--cold]
#   --cold  the first run builds without ccache, to time a cold build
# STASHWICK_CORES picks the cores (default 0,1).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
cold=false
for arg in "$@"; do
  case "$arg" in
    --cold) cold=true ;;
    *[!0-9]* | "") echo "usage: $0 [runs] [--cold]" >&2; exit 2 ;;
    *) runs=$arg ;;
  esac
done
cores=${STASHWICK_CORES:-0,1}

work=$(mktemp -d /tmp/stashwick-busy-cores.XXXXXX)
git clone -q . "$work/clone"
echo "clone of $(git rev-parse --short HEAD) in $work/clone, cores $cores"

busy=()
stop_busy() {
  if [ ${#busy[@]} -gt 0 ]; then kill "${busy[@]}" 2>/dev/null || true; fi
}
trap stop_busy EXIT
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy+=($!)
done

for run in $(seq "$runs"); do
  log="$work/run-$run.log"
  start=$(date +%s)
  status=0
  if [ "$run" = 1 ] && $cold; then
    CCACHE_DISABLE=1 taskset -c "$cores" bash "$work/clone/tools/run-tests.sh" >"$log" 2>&1 || status=$?
  else
    taskset -c "$cores" bash "$work/clone/tools/run-tests.sh" >"$log" 2>&1 || status=$?
  fi
  seconds=$(($(date +%s) - start))
  retried=$(grep -E '\*\*\*(Failed|Timeout|Exception)' "$log" || true)
  echo "run $run: exit $status after ${seconds}s (log: $log)"
  grep -E 'tests passed|Total Test time' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    exit 1
  fi
  if [ -n "$retried" ]; then
    echo "these tests failed before their retry passed:"
    echo "$retried"
    exit 1
  fi
done
echo "test-on-busy-cores: $runs runs passed on busy cores $cores"
