#!/usr/bin/env bash
# Builds the library and the example host, then runs the host on the two shipped samples: the
# wake-up word must wake the engine and the other phrase must not. Installs what is missing
# first (as root), like scripts/test.sh. Exits 0 only when both runs came out as expected.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)

# shellcheck source=lib/packages.sh
source "$root_dir/scripts/lib/packages.sh"
ensure_packages scripts/demo.sh cmake make g++ pkg-config libjsoncpp-dev libsndfile1-dev libsamplerate0-dev

jobs=${WAKEUP_JOBS:-$(nproc)}
build_dir=${WAKEUP_BUILD_ROOT:-$root_dir/build}/demo
cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWAKEUP_BUILD_TESTS=OFF \
  -DWAKEUP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target wakeup_demo >/dev/null
demo=$build_dir/tools/wakeup_demo/wakeup_demo

# run NAME FILE EXPECTED-EXIT: one demo run with its output shown
run() {
  local name=$1 file=$2 expected=$3 status=0
  echo "== $name: $file"
  "$demo" "$file" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "scripts/demo.sh: $name exited $status, expected $expected" >&2
    return 1
  fi
}

failed=0
run "wake-up word (should wake, exit 0)" "$root_dir/resources/samples/wakeup_word.wav" 0 || failed=1
run "other phrase (should not wake, exit 1)" "$root_dir/resources/samples/other_phrase.wav" 1 || failed=1
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "== the word woke the engine and the other phrase did not"
