#!/usr/bin/env bash
# Builds the program and runs it. Unless QUORVANE_SERVER is set (a server that is already
# running at the compiled-in origin), the development server is started on that origin's port
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev >/dev/null
# Only the program and the web client it embeds: tools/test.sh builds the tests and benchmarks.
cmake --build --preset dev -j "$(nproc)" --target quorvane

origin=$(sed -n 's/^QUORVANE_SERVER_ORIGIN:STRING=//p' build/CMakeCache.txt)
if [ -n "${QUORVANE_SERVER:-}" ]; then
  # The program talks to the origin it was built with, whatever the variable says.
  if [ "${QUORVANE_SERVER%/}" != "${origin%/}" ]; then
    echo "run: QUORVANE_SERVER is $QUORVANE_SERVER, but this build talks to $origin; run a server there," \
      "or build for the other: cmake --preset dev -DQUORVANE_SERVER_ORIGIN=${QUORVANE_SERVER%/}" >&2
    exit 1
  fi
  # Any HTTP answer will do; curl's 000 is none.
  code=$(curl -s -o /dev/null -m 5 -w '%{http_code}' "${origin%/}/api/bootstrap" || true)
  if [ "$code" = 000 ]; then
    echo "run: nothing answers at $origin (QUORVANE_SERVER); start the server there first," \
      "or leave QUORVANE_SERVER unset to have the development server started" >&2
    exit 1
  fi
else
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
# notice, its ResizeObserver notice) go to a log file; the program's own messages stay in the
# terminal, each as it comes (mawk, Debian's awk, holds a pipe's lines back until its buffer
# fills). Each run holds the log shared while it lasts: only a run that finds no other one
# empties it first.
engine_log=$PWD/build/engine.log
exec 9>>"$engine_log"
if flock -n -x 9; then : >"$engine_log"; fi
flock -s 9
echo "run: the web engine's own messages go to $engine_log" >&2
engine_line='^\[[0-9]+:[0-9]+:[0-9]+/[0-9.]+:[A-Z]+[0-9]*:[^]]*\] |^Sandboxing disabled by user\.$|^js: ResizeObserver loop limit exceeded'
sort_lines() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ $engine_line ]]; then printf '%s\n' "$line" >>"$engine_log"; else printf '%s\n' "$line" >&2; fi
  done
}
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.info=false}"
exec 8> >(exec 9>&-; sort_lines)
sorter=$!
code=0
build/host/quorvane "$@" 9>&- 2>&8 8>&- || code=$?
# The program's last lines are written before this run ends.
exec 8>&-
wait "$sorter" || true
exit "$code"
