#!/bin/sh
# Runs a command with a private PulseAudio server that plays into a null sink.
set -eu
runtime=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm \
  -L "module-native-protocol-unix socket=$runtime/pulse/native" \
  -L "module-null-sink sink_name=ring" -L module-always-sink >"$runtime/pulse.log" 2>&1 &
pid=$!
export PULSE_SERVER="unix:$runtime/pulse/native"
i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1))
  if [ "$i" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then cat "$runtime/pulse.log" >&2; exit 1; fi
  sleep 0.1
done
"$@"
