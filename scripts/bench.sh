#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release and runs every comparison benchmark
# (bench/**/*_peer_bench.cpp) pinned to one core (WAKEUP_BENCH_CORE) with interleaved repetitions;
# prints the table of pairs, ours and a column per peer with its ratio (medians), then the pairs'
# counters. The raw results and the table land as JSON in build/bench/results/.
set -euo pipefail

cd "$(dirname "$0")/.."
root_dir=$(pwd)

# Peer libraries of the comparison benchmarks; an issue that adds a comparison adds its package.
peer_packages=(libkissfft-dev libaubio-dev libspeexdsp-dev libwebrtc-audio-processing-dev)
build_packages=(cmake make g++ pkg-config python3 libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev)

missing=()
for package in "${build_packages[@]}" "${peer_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/bench.sh: missing packages: ${missing[*]}; run as root or install them first" >&2
    exit 2
  fi
  echo "Installing ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
fi

jobs=${WAKEUP_JOBS:-$(nproc)}
build_dir=${WAKEUP_BUILD_ROOT:-$root_dir/build}/bench
core=${WAKEUP_BENCH_CORE:-2}
repetitions=${WAKEUP_BENCH_REPETITIONS:-10}

cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWAKEUP_BUILD_TESTS=OFF -DWAKEUP_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build_dir" -j "$jobs"

results_dir="$build_dir/results"
mkdir -p "$results_dir"
rm -f "$results_dir"/*.json
shopt -s nullglob
binaries=("$build_dir"/bench/*_peer_bench)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "scripts/bench.sh: no comparison benchmark was built (peers missing?)" >&2
  exit 1
fi
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  echo "== $name"
  # Repetitions of ours and the peers interleave at random, so a change of load on the shared
  # machine falls on both sides of a pair alike.
  taskset -c "$core" "$binary" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_format=json --benchmark_out="$results_dir/$name.json" --benchmark_out_format=json >/dev/null
done

python3 "$root_dir/scripts/bench_ratios.py" --json "$results_dir/ratios.json" "$results_dir"/*_peer_bench.json
