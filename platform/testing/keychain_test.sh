#!/bin/sh
# The keychain store against gnome-keyring on a private session bus: a token stored by one
# process is read by a second and cleared by a third, and its text is found nowhere in the
# home directory or in any output. Without a Secret Service on the bus every call fails, and
# against one that never answers every call fails within the store's answer limit. Two entries
# of one store keep their own texts.
# Usage: keychain_test.sh <keychain_probe> <bus config>
set -u
probe=$1
config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
token="qv-token-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s' "$token" > "$work/token"
out="$work/out.txt"
failures=0
check() {  # description, expected exit code, actual exit code
  if [ "$2" != "$3" ]; then echo "FAIL: $1 (exit $3, wanted $2)"; failures=$((failures + 1)); else echo "ok: $1"; fi
}

dbus-run-session --config-file="$config" -- sh -c '
  probe=$1 token_file=$2
  printf "test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  "$probe" expect-none; echo "empty=$?"
  "$probe" store < "$token_file"; echo "store=$?"
  "$probe" expect < "$token_file"; echo "read=$?"
  printf "other" | "$probe" expect; echo "differs=$?"
  "$probe" clear; echo "clear=$?"
  "$probe" expect-none; echo "cleared=$?"
  "$probe" clear; echo "clear_again=$?"
  "$probe" store < "$token_file"; echo "store_again=$?"
  "$probe" entries < "$token_file"; echo "entries=$?"
' sh "$probe" "$work/token" > "$out" 2>&1
cat "$out" | grep -v "^[a-z_]*=[0-9]*$" >&2 || true
for step in empty store read clear cleared clear_again store_again entries; do
  check "$step" 0 "$(sed -n "s/^$step=//p" "$out")"
done
check "a different text does not match" 3 "$(sed -n 's/^differs=//p' "$out")"

# No Secret Service: the bus has no keyring and activates none.
dbus-run-session --config-file="$config" -- sh -c '
  probe=$1 token_file=$2
  "$probe" store < "$token_file"; echo "store=$?"
  "$probe" expect-none; echo "read=$?"
  "$probe" clear; echo "clear=$?"
' sh "$probe" "$work/token" > "$work/none.txt" 2>&1
for step in store read clear; do
  check "without a keyring $step fails" 2 "$(sed -n "s/^$step=//p" "$work/none.txt")"
done
grep -q "storage error: ." "$work/none.txt" || { echo "FAIL: no error text without a keyring"; failures=$((failures + 1)); }

# A Secret Service that takes every call and never answers: each call answers its error within
# the store's answer limit (10 s) instead of the bus's own timeouts (25 s a call).
dbus-run-session --config-file="$config" -- sh -c '
  probe=$1 token_file=$2 silent=$3
  "$silent" > "$HOME/silent.txt" 2>&1 &
  for _ in $(seq 1 100); do grep -q ready "$HOME/silent.txt" && break; sleep 0.1; done
  for step in store expect-none clear; do
    start=$(date +%s)
    "$probe" "$step" < "$token_file"; code=$?
    echo "$step=$code"; echo "${step}_seconds $(( $(date +%s) - start ))"
  done
  kill $!
' sh "$probe" "$work/token" "$(dirname "$0")/silent_secret_service.py" > "$work/silent.txt" 2>&1
for step in store expect-none clear; do
  check "a keyring that never answers: $step fails" 2 "$(sed -n "s/^$step=//p" "$work/silent.txt")"
  seconds=$(sed -n "s/^${step}_seconds //p" "$work/silent.txt")
  if [ -n "$seconds" ] && [ "$seconds" -lt 20 ]; then echo "ok: $step answered in ${seconds} s"; else
    echo "FAIL: $step answered after '${seconds}' s"; failures=$((failures + 1)); fi
done
grep -q "storage error: The protected storage did not answer in time" "$work/silent.txt" ||
  { echo "FAIL: no timeout error text"; cat "$work/silent.txt"; failures=$((failures + 1)); }

# The token's text is nowhere on disk in the clear and in no output.
if grep -rqF "$token" "$work/home" "$out" "$work/none.txt" "$work/silent.txt" "$XDG_RUNTIME_DIR" 2>/dev/null; then
  echo "FAIL: the token appears in the clear"; failures=$((failures + 1))
else
  echo "ok: the token appears nowhere in the clear"
fi
cat "$work/none.txt" | grep "storage error" | head -1
[ "$failures" -eq 0 ]
