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

# The load stands for other work on the machine, so it runs in a session of its own: in the
# run's session, the kernel's per-session groups would weigh it with the run's programs and
# starve a program the run starts in a new session (as the share command does) for minutes.
# A background job of this script leads no process group, so setsid makes the session in
# place: $! leads it, and its process group is the load.
setsid taskset -c "$cores" sh -c 'for _ in 1 2; do sh -c "while :; do :; done" & done; wait' &
busy=$!
stop_busy() { kill -- "-$busy" 2>/dev/null || true; }
trap stop_busy EXIT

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
