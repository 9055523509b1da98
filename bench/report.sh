#!/usr/bin/env bash
# Runs the benchmarks and prints one table: each piece of work, our time, the reference it is
# measured against, their ratio and the goal. Times are the minimum and the median of
# REPETITIONS runs (default 3); compare minimums on a shared machine.
#
#   bench/report.sh            build (build/bench) and run everything
#   REPETITIONS=5 bench/report.sh
#   BENCHES="blend compose" bench/report.sh   only those benchmarks
#   BUILD_DIR=build/release bench/report.sh   use a build configured with -DNERIVO_BENCH=ON
#   OUT_DIR=results bench/report.sh           keep the benchmarks' JSON output there
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${REPETITIONS:-3}
benches=${BENCHES:-"blend compose vm_loop image_load pack_read sound save startup picture_memory"}
bench/install_needs.sh
if [ -n "${OUT_DIR:-}" ]; then
  out=$OUT_DIR
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

build=${BUILD_DIR:-build/bench}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNERIVO_BENCH=ON -DNERIVO_TESTS=OFF >/dev/null
targets=()
for b in $benches; do targets+=("${b}_bench"); done
ninja -C "$build" -j2 "${targets[@]}" >/dev/null

for b in $benches; do
  args=(--benchmark_format=json --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2)
  if [ "$b" = blend ]; then
    # The variant the engine picks on this processor, and memcpy as the floor.
    if grep -qw avx512bw /proc/cpuinfo && grep -qw avx512dq /proc/cpuinfo && grep -qw avx512vbmi /proc/cpuinfo; then v=4; elif grep -qw avx2 /proc/cpuinfo; then v=3; else v=2; fi
    args+=(--benchmark_filter="BM_memcpy|BM_blend/.*/variant:$v\$" --benchmark_min_time=0.05)
  fi
  echo "running ${b}_bench..." >&2
  "$build/bench/${b}_bench" "${args[@]}" >"$out/${b}_bench.json" 2>/dev/null || echo "${b}_bench failed" >&2
done
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 bench/report_table.py "$out"
