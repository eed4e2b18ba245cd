#!/usr/bin/env bash
# Builds the library and the example host, then runs the host through the whole story on the
# shipped samples: the wake-up word wakes the engine and the other phrase does not; a second
# word is enrolled from three recordings; its fourth recording wakes the engine with the voice
# verified; the same word in another voice does not. Installs what is missing first (as root),
# like scripts/test.sh. Prints one line per step; exits 0 only when every step came out as
# expected.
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
samples=$root_dir/resources/samples
enrolled_word=$'\xe5\xb0\x8f\xe8\x93\x9d\xe5\xb0\x8f\xe8\x93\x9d'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/enrolled

# summary_field NAME: the value of a field of the last line read from standard input
summary_field() {
  tail -n 1 | sed -n "s/.*\"$1\":\\(\"[^\"]*\"\\|[a-z0-9.]*\\).*/\\1/p" | tr -d '"'
}

# step NAME EXPECTED-EXIT FIELD EXPECTED-VALUE ARGS...: one demo run, judged by its exit code
# and one field of its summary
failed=0
step() {
  local name=$1 expected=$2 field=$3 want=$4 status=0 output value
  shift 4
  output=$("$demo" "$@" 2>"$work/stderr") || status=$?
  value=$(printf '%s\n' "$output" | summary_field "$field")
  if [ "$status" -eq "$expected" ] && [ "$value" = "$want" ]; then
    echo "ok   $name (exit $status, $field: $value)"
  else
    echo "FAIL $name (exit $status, expected $expected; $field: '$value', expected '$want')"
    { printf '%s\n' "$output" | tail -n 2; cat "$work/stderr"; } | sed 's/^/     /'
    failed=1
  fi
}

step "the shipped word wakes" 0 woken true "$samples/wakeup_word.wav"
step "the other phrase does not wake" 1 refusedBy keyword "$samples/other_phrase.wav"
step "the second word is enrolled" 0 committed true enroll --data "$data" --phrase "$enrolled_word" \
  "$samples/enroll/enroll_1.wav" "$samples/enroll/enroll_2.wav" "$samples/enroll/enroll_3.wav"
step "its fourth recording wakes, voice verified" 0 voicePrint verified --data "$data" \
  "$samples/enroll/enrolled_word.wav"
step "another voice saying it does not wake" 1 refusedBy "voice print" --data "$data" \
  "$samples/enroll/other_voice.wav"
exit "$failed"
