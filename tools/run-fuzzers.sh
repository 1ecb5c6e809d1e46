#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang into build-fuzz/ and runs
# each for a bounded time. Corpora grow under build-fuzz/corpus/<target>/, seeded from
# fuzz/corpus/<target>/ when that folder exists; findings land in build-fuzz/findings/.
# An input that runs longer than the per-input time limit is a finding as a crash is: the
# targets grow inputs that ask for it to megabytes (fuzz/GrownInput.h), where linear code
# takes a fraction of a second and code whose time grows faster takes far longer.
# usage: tools/run-fuzzers.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build_dir=${STASHWICK_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${STASHWICK_FUZZ_JOBS:-$(nproc)}
timeout=${STASHWICK_FUZZ_TIMEOUT:-10}

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTASHWICK_FUZZ=ON -DSTASHWICK_TESTS=OFF
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "== $target for ${seconds}s"
  if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "${seeds[@]}" \
      > "$build_dir/$target.log" 2>&1; then
    failed+=("$target")
    tail -40 "$build_dir/$target.log"
  else
    grep -E '^(Done|stat::number_of_executed_units)' "$build_dir/$target.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzzers: findings in: ${failed[*]} (see $build_dir/findings/)"
  exit 1
fi
echo "run-fuzzers: ${#targets[@]} targets ran ${seconds}s each without findings"
