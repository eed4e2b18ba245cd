#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (AddressSanitizer + UndefinedBehaviorSanitizer)
# apart from the g++ builds, runs each for the given seconds (default 60) on all cores and prints
# executions, coverage and findings per target. Usage: scripts/fuzz.sh [seconds] [target...]
# New corpus entries go to build/fuzz/corpus/<target>; crash inputs to build/fuzz/findings/<target>.
# Keep a fixed crash input as a regression case in fuzz/corpus/<target>/.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)
seconds=${1:-60}
shift || true

# shellcheck source=lib/packages.sh
source "$root_dir/scripts/lib/packages.sh"
ensure_packages scripts/fuzz.sh clang cmake make pkg-config libjsoncpp-dev

jobs=${WAKEUP_FUZZ_JOBS:-$(nproc)}
build_dir=${WAKEUP_BUILD_ROOT:-$root_dir/build}/fuzz

CC=clang CXX=clang++ cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAKEUP_FUZZ=ON \
  -DWAKEUP_BUILD_TESTS=OFF -DWAKEUP_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root_dir"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  corpus=${target%_fuzz}
  work_corpus=$build_dir/corpus/$corpus
  findings=$build_dir/findings/$corpus
  log=$build_dir/$corpus.log
  mkdir -p "$work_corpus" "$findings"
  status=0
  # verify_asan_link_order: the shared runtime the platform libraries need loads after libstdc++.
  # Fork mode spreads the run over the cores and stops at the first finding.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/fuzz/$target" -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$work_corpus" "$root_dir/fuzz/corpus/$corpus" >"$log" 2>&1 || status=$?
  executions=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  crashes=$(find "$findings" -type f | wc -l)
  echo "$corpus: ${executions:-0} executions, coverage ${coverage:-0}, findings $crashes (exit $status, log $log)"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
  fi
done
exit $failed
