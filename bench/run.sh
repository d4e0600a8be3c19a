#!/usr/bin/env bash
# Builds and runs every benchmark: the C++ ones (build/bench/*_bench) and the JavaScript ones
# (bench/*.bench.mjs, under node). Each prints its ratios against baselines of the same run;
# the run ends with one table of every ratio, its goal and whether it was met, written into
# docs/measurements.md with the date and the machine (bench/write-measurements.mjs).
# QUORVANE_BUILD_JOBS sets the build's parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${QUORVANE_BUILD_JOBS:-$(nproc)}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# Taken before the first benchmark, so it shows what else the machine was doing.
load=$(cut -d ' ' -f 1-3 /proc/loadavg)
run() {
  echo "== $*"
  "$@" 2>&1 | tee -a "$log" || status=1
}
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  run "$bench"
done
for bench in bench/*.bench.mjs; do
  [ -e "$bench" ] || continue
  run node "$bench"
done
echo
node bench/write-measurements.mjs "$log" --load "$load" || status=1
exit $status
