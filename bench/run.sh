#!/usr/bin/env bash
# Builds and runs every benchmark: the C++ ones (build/bench/*_bench) and the JavaScript ones
# (bench/*.bench.mjs, under node). Each prints its ratios against baselines of the same run;
# the run ends with one table of every ratio, its goal and whether it was met, written into
# docs/measurements.md with the date, the cores the run had and the load over it
# (bench/write-measurements.mjs). A benchmark that fails keeps its rows there as not measured.
# QUORVANE_BUILD_JOBS sets the build's parallel jobs (default: one per processor the run may use).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${QUORVANE_BUILD_JOBS:-$(nproc)}"
log=$(mktemp)
loads=$(mktemp)
sampler=''
stop_sampling() {
  if [ -n "$sampler" ]; then kill "$sampler" 2>/dev/null || true; wait "$sampler" 2>/dev/null || true; fi
  sampler=''
}
trap 'stop_sampling; rm -f "$log" "$loads"' EXIT
status=0
# The load averages over the run, every 5 s from before the first benchmark: the first shows
# what else the machine was doing, the later ones what it did while they ran.
sample_load() { cut -d ' ' -f 1-3 /proc/loadavg >>"$loads"; }
sample_load
(while sleep 5; do sample_load; done) &
sampler=$!
# Each benchmark's output between its command and its exit status, so a failed one is known.
run() {
  echo "== $*" | tee -a "$log"
  local code=0
  "$@" 2>&1 | tee -a "$log" || code=$?
  echo "== exit $code" | tee -a "$log"
  [ "$code" -eq 0 ] || status=1
}
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  run "$bench"
done
for bench in bench/*.bench.mjs; do
  [ -e "$bench" ] || continue
  run node "$bench"
done
stop_sampling
sample_load
echo
node bench/write-measurements.mjs "$log" --loads "$loads" || status=1
exit $status
