#!/usr/bin/env bash
# Builds and runs every benchmark: the C++ ones (build/bench/*_bench) and the JavaScript ones
# (bench/*.bench.mjs, under node). Each prints its ratio against a baseline of the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
status=0
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $bench"
  "$bench" || status=1
done
for bench in bench/*.bench.mjs; do
  [ -e "$bench" ] || continue
  echo "== $bench"
  node "$bench" || status=1
done
exit $status
