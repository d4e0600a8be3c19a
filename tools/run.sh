#!/usr/bin/env bash
# Builds the program and runs it against the development server (or QUORVANE_SERVER, when set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
if [ -x build/host/quorvane ]; then
  exec build/host/quorvane "$@"
fi
echo "built; the host executable is not part of the build yet" >&2
