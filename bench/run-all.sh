#!/usr/bin/env bash
# Builds every benchmark into build-bench/, runs each at sizes that keep the whole run within
# about a quarter of an hour, and prints one table of all their figures. With --full every
# benchmark runs at its own (larger) default sizes instead.
#
#   bash bench/run-all.sh [--full]
#
# On a shared machine, give the benchmarks their cores with taskset (each keeps to the cores
# it was given) and their X display with STASHWICK_BENCH_DISPLAY=:N (the benchmarks that
# start an X server of their own start it there, not on the lowest free display).
# STASHWICK_BENCH_JOBS limits the parallel compile jobs (default: every core). Each
# benchmark's whole output is kept in build-bench/bench-logs/<name>.log.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
logs="$build/bench-logs"
full=0
[ "${1:-}" = "--full" ] && full=1

# The peers run as a user would run them: Debian's own programs, never a version manager's
# shims, whose own start-up would be counted against the peer.
export PATH="/usr/bin:/bin:$PATH"
export QT_QPA_PLATFORM=offscreen

if [ "$(id -u)" -eq 0 ]; then
  bash "$root/tools/install-deps.sh" test || exit 1
fi
for program in cmake ninja ffmpeg curl jq python3 taskset; do
  if ! command -v "$program" >/dev/null; then
    echo "run-all.sh: $program is missing; run tools/install-deps.sh test" >&2
    exit 1
  fi
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTASHWICK_TESTS=ON \
  -DSTASHWICK_BENCH=ON >/dev/null || exit 1
mapfile -t benchmarks < <(cd "$root/bench" && ls *_bench.cpp | sed 's/\.cpp$//')
cmake --build "$build" --parallel "${STASHWICK_BENCH_JOBS:-$(nproc)}" --target "${benchmarks[@]}" || exit 1

# The short run's sizes; a benchmark not named here runs with its defaults.
declare -A quick=(
  [media_bench]="--seconds 60"
  [download_bench]="--mebibytes 256"
  [transcription_bench]="--rounds 1"
  [library_window_bench]="10000"
  [library_bench]="10000 30000"
  [application_tray_idle_bench]="--samples 1"
)

mkdir -p "$logs"
failed=()
started=$SECONDS
for benchmark in "${benchmarks[@]}"; do
  arguments=()
  [ $full -eq 0 ] && read -r -a arguments <<<"${quick[$benchmark]:-}"
  echo "running $benchmark ${arguments[*]}" >&2
  # Benchmarks keep their large files in the current folder, not the shared temporary one.
  if ! (cd "$logs" && timeout 1800 "$build/bench/$benchmark" "${arguments[@]}") >"$logs/$benchmark.log" 2>&1; then
    failed+=("$benchmark")
  fi
done

echo
echo "| benchmark | figure | ours | peer | ours/peer | goal |"
echo "|---|---|---|---|---|---|"
for benchmark in "${benchmarks[@]}"; do
  grep '^| ' "$logs/$benchmark.log"
done
echo
echo "medians of interleaved samples after a warm-up; whole run $((SECONDS - started)) s"
for benchmark in "${failed[@]}"; do
  echo "FAILED: $benchmark (see $logs/$benchmark.log)"
done
[ ${#failed[@]} -eq 0 ]
