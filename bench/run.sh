#!/usr/bin/env bash
# Builds and runs the benchmarks, installing what only they need first (bench/install_needs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/install_needs.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNERIVO_BENCH=ON -DNERIVO_TESTS=OFF >/dev/null
ninja -C build/bench -j2
for b in build/bench/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
