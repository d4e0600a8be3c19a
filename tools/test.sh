#!/usr/bin/env bash
# Builds everything and runs every test suite: the normal build under ctest, then the C++
# unit tests again under address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
# Every end-to-end file runs browsers that draw, encode and decode while they wait, so on a small
# machine more files at once than cores only stretch each of them (and what they draw meanwhile):
# as many as there are cores, at most 8.
test_jobs=$((jobs < 8 ? jobs : 8))
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

# The sanitizer build compiles beside the tests at the lowest priority, in the time they leave.
cmake --preset asan >/dev/null
nice -n 19 cmake --build --preset asan -j "$jobs" >build-asan/build.log 2>&1 &
asan_build=$!
status=0
ctest --preset dev -j "$test_jobs" || status=$?
asan_status=0
wait "$asan_build" || asan_status=$?
[ "$status" -eq 0 ] || exit "$status"
if [ "$asan_status" -ne 0 ]; then
  cat build-asan/build.log
  exit "$asan_status"
fi
tail -n 1 build-asan/build.log
ctest --preset asan -j "$jobs"
