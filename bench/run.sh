#!/usr/bin/env bash
# Builds and runs the benchmarks. Installs what only they need when missing: pixman (the
# blend kernels are compared with it) and Lua 5.4 (the interpreter's loop is compared with it).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for p in libpixman-1-dev lua5.4 libbenchmark-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNERIVO_BENCH=ON -DNERIVO_TESTS=OFF >/dev/null
ninja -C build/bench -j2
for b in build/bench/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
