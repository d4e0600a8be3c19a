#!/bin/sh
# Runs the command in a network namespace of its own where the system allows it, so the port
# compiled into the page for the development server and the DevTools ports of the host tests
# meet no other process of a parallel test run. Elsewhere the command runs as it is.
if unshare --net true 2>/dev/null && command -v ip >/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
echo "isolated.sh: no network namespace here; the host tests share the machine's loopback" >&2
exec "$@"
