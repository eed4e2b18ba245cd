#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the concurrency tests under
# ThreadSanitizer. Exits non-zero when anything fails.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)

# shellcheck source=lib/packages.sh
source "$root_dir/scripts/lib/packages.sh"
ensure_packages scripts/test.sh cmake make g++ pkg-config libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libsndfile1-dev libsamplerate0-dev

jobs=${WAKEUP_JOBS:-$(nproc)}
build_dir=${WAKEUP_BUILD_ROOT:-$root_dir/build}

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root_dir" -B "$dir" -DWAKEUP_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== normal build"
configure_and_build "$build_dir/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$build_dir/normal" --output-on-failure -j "$jobs" --no-tests=error

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
configure_and_build "$build_dir/asan" -DCMAKE_BUILD_TYPE=Debug -DWAKEUP_SANITIZE=address -DWAKEUP_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build_dir/asan" --output-on-failure -j "$jobs" --no-tests=error

echo "== ThreadSanitizer build (concurrency tests)"
configure_and_build "$build_dir/tsan" -DCMAKE_BUILD_TYPE=Debug -DWAKEUP_SANITIZE=thread -DWAKEUP_BUILD_BENCH=OFF
# ThreadSanitizer needs a layout without high address randomisation; run the tests without it.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir "$build_dir/tsan" --output-on-failure -j "$jobs" -L concurrency --no-tests=error

echo "== all tests passed"
