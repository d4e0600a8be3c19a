#!/usr/bin/env bash
# Builds everything and runs every test suite: the normal build under ctest, then the C++
# unit tests again under address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
# The end-to-end files mostly wait (for a page, a peer, a sound), so ctest runs twice as many
# at once as there are cores, at most 8 (each brings browsers of its own).
test_jobs=$((jobs * 2 < 8 ? jobs * 2 : 8))
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$test_jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
