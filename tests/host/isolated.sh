#!/bin/sh
# Runs the command in a network namespace of its own where the system allows it, so the port
# compiled into the page for the development server and the DevTools ports of the host tests
# meet no other process of a parallel test run; QUORVANE_ISOLATED=1 tells the command so.
# Elsewhere the command runs as it is.
# Beside the loopback the namespace gets one address of its own on a veth pair, with the
# default route on it, since WebRTC gathers no candidate from the loopback alone; both ends of
# the pair are in the namespace, so nothing leaves it.
if unshare --net true 2>/dev/null && command -v ip >/dev/null; then
  QUORVANE_ISOLATED=1 exec unshare --net sh -c 'ip link set lo up
    ip link add qv0 type veth peer name qv1 2>/dev/null && ip addr add 10.231.0.1/24 dev qv0 \
      && ip link set qv0 up && ip link set qv1 up && ip route add default dev qv0
    exec "$@"' isolated "$@"
fi
echo "isolated.sh: no network namespace here; the tests share the machine's loopback" >&2
exec "$@"
