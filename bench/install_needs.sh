#!/usr/bin/env bash
# Installs what only the benchmarks need when missing: Google Benchmark, pixman (the blend
# kernels are compared with it) and Lua 5.4 (the interpreter's loop is compared with it).
set -euo pipefail
missing=()
for p in libpixman-1-dev lua5.4 libbenchmark-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
