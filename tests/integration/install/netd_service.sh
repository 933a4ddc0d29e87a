#!/bin/sh
# QLX_NETD: started as the service starts it, with no dongle attached, the daemon says why,
# keeps serving, and SIGTERM ends it with exit status 0.
netd=$1
tmp=$(mktemp -d) || exit 1
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/out"; exit 1; }
QLX_HOME="$tmp" QLX_DONGLES=ftdi "$netd" --listen 127.0.0.1:0 >"$tmp/out" 2>&1 &
pid=$!
i=0
until grep -q "no dongle open: .*; waiting for one" "$tmp/out"; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "no word on the missing dongle"; sleep 0.1
done
grep -q "listening on" "$tmp/out" || fail "not listening"
kill -TERM $pid
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
cat "$tmp/out"
