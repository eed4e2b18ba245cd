#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, the concurrency tests under
# ThreadSanitizer, the signal tests with the signal chain kept scalar, and a cross build for
# 64-bit ARM whose whole suite runs under the user mode emulator. Exits non-zero when anything
# fails.
# --no-aarch64 (or WAKEUP_NO_AARCH64=1) leaves the ARM stage out, for a quicker local run.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)

run_aarch64=1
if [ "${WAKEUP_NO_AARCH64:-}" = 1 ]; then
  run_aarch64=0
fi
for argument in "$@"; do
  case $argument in
    --no-aarch64) run_aarch64=0 ;;
    *)
      echo "usage: scripts/test.sh [--no-aarch64]" >&2
      exit 2
      ;;
  esac
done

# shellcheck source=lib/packages.sh
source "$root_dir/scripts/lib/packages.sh"
ensure_packages scripts/test.sh cmake make g++ pkg-config libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libsndfile1-dev libsamplerate0-dev

jobs=${WAKEUP_JOBS:-$(nproc)}
# Absolute: the scalar stage runs its programs from inside the tree.
build_dir=$(realpath -m "${WAKEUP_BUILD_ROOT:-$root_dir/build}")

# configure_and_build <dir> [cmake option...] [-- build target...]
configure_and_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then
    shift
    targets=(--target "$@")
  fi
  cmake -S "$root_dir" -B "$dir" -DWAKEUP_WERROR=ON "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

stage_name=""
stage_dir=""
stage_start=0
# begin_stage <name> <build tree>
begin_stage() {
  stage_name=$1
  stage_dir=$2
  stage_start=$SECONDS
  echo "== $stage_name"
}
# CI shares its disk with other work: there each build tree goes once its stage has passed, so
# only one tree at a time takes space. Elsewhere the trees stay for quick rebuilds.
end_stage() {
  echo "== $stage_name: $((SECONDS - stage_start)) s"
  if [ "${CI:-}" = true ]; then
    rm -rf -- "$stage_dir"
  fi
}

begin_stage "normal build" "$build_dir/normal"
configure_and_build "$build_dir/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$build_dir/normal" --output-on-failure -j "$jobs" --no-tests=error
end_stage

begin_stage "AddressSanitizer + UndefinedBehaviorSanitizer build" "$build_dir/asan"
configure_and_build "$build_dir/asan" -DCMAKE_BUILD_TYPE=Debug -DWAKEUP_SANITIZE=address -DWAKEUP_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build_dir/asan" --output-on-failure -j "$jobs" --no-tests=error
end_stage

begin_stage "ThreadSanitizer build (concurrency tests)" "$build_dir/tsan"
configure_and_build "$build_dir/tsan" -DCMAKE_BUILD_TYPE=Debug -DWAKEUP_SANITIZE=thread -DWAKEUP_BUILD_BENCH=OFF \
  -- wakeup_concurrency_tests
# ThreadSanitizer needs a layout without high address randomisation; run the tests without it.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir "$build_dir/tsan" --output-on-failure -j "$jobs" -L concurrency --no-tests=error
end_stage

begin_stage "scalar signal chain build (signal tests without SSE2/NEON paths)" "$build_dir/scalar"
# The vector paths must give the scalar reference's output; the same tests hold on both.
configure_and_build "$build_dir/scalar" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAKEUP_SIGNAL_SCALAR=ON \
  -DWAKEUP_BUILD_BENCH=OFF -- wakeup_signal_tests
for program in "$build_dir"/scalar/tests/signal_*_test; do
  (cd "$build_dir/scalar/tests" && "$program" --gtest_brief=1)
done
end_stage

if [ "$run_aarch64" = 1 ]; then
  begin_stage "aarch64 cross build (every test under the emulator)" "$build_dir/aarch64"
  ensure_architecture scripts/test.sh arm64
  ensure_packages scripts/test.sh g++-aarch64-linux-gnu qemu-user-static libjsoncpp-dev:arm64 libgtest-dev:arm64 \
    libgmock-dev:arm64 libsndfile1-dev:arm64 libsamplerate0-dev:arm64
  # The benchmarks are left out: they measure the host's emulation, not the device.
  configure_and_build "$build_dir/aarch64" -DCMAKE_TOOLCHAIN_FILE="$root_dir/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAKEUP_BUILD_BENCH=OFF
  ctest --test-dir "$build_dir/aarch64" --output-on-failure -j "$jobs" --no-tests=error
  end_stage
fi

echo "== all tests passed"
