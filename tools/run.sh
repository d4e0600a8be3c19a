#!/usr/bin/env bash
# Builds the program and runs it. Unless QUORVANE_SERVER is set (a server that is already
# running), the development server is started on the port of the compiled-in origin first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev >/dev/null
# Only the program and the web client it embeds: tools/test.sh builds the tests and benchmarks.
cmake --build --preset dev -j "$(nproc)" --target quorvane

origin=$(sed -n 's/^QUORVANE_SERVER_ORIGIN:STRING=//p' build/CMakeCache.txt)
if [ -z "${QUORVANE_SERVER:-}" ]; then
  port=$(echo "$origin" | sed -n 's#^http://127\.0\.0\.1:\([0-9]*\)$#\1#p')
  if [ -z "$port" ]; then
    echo "run: the build's server origin is $origin; set QUORVANE_SERVER to use that server" >&2
    exit 1
  fi
  taken="if port $port is taken by a server of ours, QUORVANE_SERVER=$origin ./tools/run.sh uses it, else free the port"
  # Checked first: a server already there would answer in place of the one started here.
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run: port $port is taken, so the development server cannot start; $taken" >&2
    exit 1
  fi
  node devserver/server.js --port "$port" &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  ready=''
  for _ in $(seq 1 100); do
    if ! kill -0 "$server" 2>/dev/null; then
      echo "run: the development server did not start (above); $taken" >&2
      exit 1
    fi
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/bootstrap" || true)
    [ "$code" = 401 ] && { ready=1; break; }
    sleep 0.1
  done
  if [ -z "$ready" ]; then echo "run: the development server did not answer on port $port in 10 s" >&2; exit 1; fi
  echo "run: the development server ends with the program, and everything it kept with it" >&2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; start it from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
if [ "$(id -u)" = 0 ]; then
  # The web view's sandbox cannot run as root; the program never turns it off by itself.
  echo "run: running as root, so the web view's sandbox is turned off for this launch" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# The web engine's own log lines ("[pid:tid:date/time:LEVEL:file(line)] ...", its sandbox
# notice) go to a log file; the program's own messages stay in the terminal.
engine_log=$PWD/build/engine.log
: >"$engine_log"
echo "run: the web engine's own messages go to $engine_log" >&2
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.info=false}"
build/host/quorvane "$@" 2> >(awk -v out="$engine_log" '
  /^\[[0-9]+:[0-9]+:[0-9]+\/[0-9.]+:[A-Z]+[0-9]*:[^]]*\] / || /^Sandboxing disabled by user\.$/ { print >> out; fflush(out); next }
  { print > "/dev/stderr"; fflush("/dev/stderr") }')
