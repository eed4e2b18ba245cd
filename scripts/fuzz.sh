#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (AddressSanitizer + UndefinedBehaviorSanitizer)
# apart from the g++ builds, runs each for the given seconds (default 60) on all cores and prints
# executions, coverage and findings per target. Usage: scripts/fuzz.sh [seconds] [target...]
# With WAKEUP_FUZZ_PARALLEL=1 the targets run at the same time, one core each.
# New corpus entries go to build/fuzz/corpus/<target>; crash inputs to build/fuzz/findings/<target>.
# Keep a fixed crash input as a regression case in fuzz/corpus/<target>/. The engines' log lines
# stay out of the logs (VEXLOG_LEVEL=8); a lifecycle target's finding names the invariant it broke
# ("INVARIANT BROKEN: ..."), and WAKEUP_FUZZ_TRACE=1 on its replay prints the program's steps.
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

parallel=${WAKEUP_FUZZ_PARALLEL:-0}
if [ "$parallel" = 1 ]; then
  jobs=1
fi

# Runs one target and writes its summary line to $build_dir/<corpus>.summary; fails on a finding.
run_target() {
  local target=$1
  local corpus=${target%_fuzz}
  local work_corpus=$build_dir/corpus/$corpus
  local findings=$build_dir/findings/$corpus
  local log=$build_dir/$corpus.log
  mkdir -p "$work_corpus" "$findings"
  local status=0
  # Fork mode spreads the run over the cores and stops at the first finding; on one core the
  # target runs in one process, which also stops there.
  local spread=()
  if [ "$jobs" -gt 1 ]; then
    spread=(-fork="$jobs")
  fi
  # A lifecycle program's allowed waits add up past ten seconds: its own bound must report a
  # slow fault before the fuzzer's time-out does.
  local timeout=10
  case $target in
    *_lifecycle_fuzz) timeout=30 ;;
  esac
  # verify_asan_link_order: the shared runtime the platform libraries need loads after libstdc++.
  VEXLOG_LEVEL=8 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/fuzz/$target" "${spread[@]}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$work_corpus" "$root_dir/fuzz/corpus/$corpus" >"$log" 2>&1 || status=$?
  local executions coverage crashes
  # A log cut short has neither line; the summary is still due.
  executions=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  crashes=$(find "$findings" -type f | wc -l)
  echo "$corpus: ${executions:-0} executions, coverage ${coverage:-0}, findings $crashes (exit $status, log $log)" \
    | tee "$build_dir/$corpus.summary"
  [ "$status" -eq 0 ] && [ "$crashes" -eq 0 ]
}

failed=0
if [ "$parallel" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
else
  for target in "${targets[@]}"; do
    run_target "$target" || failed=1
  done
fi
exit $failed
