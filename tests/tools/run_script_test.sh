#!/usr/bin/env bash
# tools/run.sh in a copy of its tree, with the set-up, the build and the program stood in for:
# what it says of the server it runs against, and where the program's and the engine's lines go.
# The development server is the real one. Runs in a network namespace of its own
# (tests/host/isolated.sh), so the ports below are this test's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tree"
}
trap cleanup EXIT

built=http://127.0.0.1:18080
mkdir -p "$tree/tools" "$tree/bin" "$tree/build/host"
cp "$repo/tools/run.sh" "$tree/tools/run.sh"
ln -s "$repo/devserver" "$tree/devserver"
printf '#!/bin/sh\nexit 0\n' >"$tree/tools/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/cmake"
printf 'QUORVANE_SERVER_ORIGIN:STRING=%s\n' "$built" >"$tree/build/CMakeCache.txt"
# The program: says it started, writes one line of its own and two of the engine's, and waits
# for a line on $HOLD when that is set.
cat >"$tree/build/host/quorvane" <<'EOF'
#!/bin/sh
echo "started $RUN_NAME" >>"$STARTED"
echo "own line of $RUN_NAME" >&2
echo "[12:34:1218/101500.250000:ERROR:gpu_init.cc(523)] engine line of $RUN_NAME" >&2
echo "js: ResizeObserver loop limit exceeded" >&2
if [ -n "${HOLD:-}" ]; then echo up >"$UP"; read -r _ <"$HOLD"; fi
EOF
chmod +x "$tree/tools/setup.sh" "$tree/bin/cmake" "$tree/build/host/quorvane"
export PATH="$tree/bin:$PATH" DISPLAY=:quorvane-test STARTED="$tree/started" UP="$tree/up" RUN_NAME=first
unset QUORVANE_SERVER HOLD
: >"$STARTED"
log=$tree/build/engine.log

fail() {
  echo "run_script_test: $*" >&2
  exit 1
}

# Runs run.sh; its terminal output in $said, its code in $code.
run() {
  set +e
  said=$("$tree/tools/run.sh" 2>&1)
  code=$?
  set -e
}

# A development server on the port, until the test ends; waits until it answers.
serve() {
  node "$repo/devserver/server.js" --port "$1" >/dev/null 2>&1 &
  servers+=("$!")
  for _ in $(seq 1 600); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/api/bootstrap" || true)" = 401 ] && return
    kill -0 "$!" 2>/dev/null || fail "the development server on port $1 did not start"
    sleep 0.1
  done
  fail "the development server on port $1 did not answer"
}

expect_said() {
  case "$said" in *"$1"*) ;; *) fail "expected \"$1\" in: $said" ;; esac
}

# Another origin than the build's: stopped with both named, nothing started.
serve 19090
QUORVANE_SERVER=http://127.0.0.1:19090 run
[ "$code" = 1 ] || fail "a mismatch ended with $code: $said"
expect_said "QUORVANE_SERVER is http://127.0.0.1:19090, but this build talks to $built"
expect_said "cmake --preset dev -DQUORVANE_SERVER_ORIGIN=http://127.0.0.1:19090"
[ ! -s "$STARTED" ] || fail "a mismatch started the program"

# The build's origin with nothing there: said so, nothing started.
QUORVANE_SERVER=$built/ run
[ "$code" = 1 ] || fail "a dead origin ended with $code: $said"
expect_said "nothing answers at $built (QUORVANE_SERVER)"
[ ! -s "$STARTED" ] || fail "a dead origin started the program"

# The build's origin answering: the program runs; the engine's lines go to the log.
serve 18080
export HOLD="$tree/hold"
mkfifo "$HOLD" "$UP"
QUORVANE_SERVER=$built "$tree/tools/run.sh" >"$tree/first.out" 2>&1 &
first=$!
read -r _ <"$UP"
unset HOLD

# A second run while the first one lasts adds to the first one's log.
RUN_NAME=second QUORVANE_SERVER=$built run
[ "$code" = 0 ] || fail "the second run ended with $code: $said"
expect_said "own line of second"
case "$said" in *"engine line"* | *ResizeObserver*) fail "the engine's lines reached the terminal: $said" ;; esac
grep -q "engine line of first" "$log" || fail "the second run emptied the first one's log: $(cat "$log")"
grep -q "engine line of second" "$log" || fail "the second run's engine line is not in the log"
[ "$(grep -c 'ResizeObserver loop limit exceeded' "$log")" = 2 ] || fail "the ResizeObserver lines are not in the log"

echo released >"$tree/hold"
wait "$first" || fail "the first run ended with $?"
grep -q "own line of first" "$tree/first.out" || fail "the first run's own line did not reach its terminal"
if grep -q "engine line\|ResizeObserver" "$tree/first.out"; then fail "the engine's lines reached the first terminal"; fi
[ "$(cat "$STARTED")" = "$(printf 'started first\nstarted second')" ] || fail "started: $(cat "$STARTED")"

# With no run left, the next one starts its log afresh.
RUN_NAME=third QUORVANE_SERVER=$built run
[ "$code" = 0 ] || fail "the third run ended with $code: $said"
if grep -q "of first\|of second" "$log"; then fail "a run after the others ended kept their lines"; fi
echo "run_script_test: ok"
