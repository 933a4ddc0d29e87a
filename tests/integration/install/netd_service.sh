#!/bin/sh
# QLX_NETD: started as the service starts it, with no dongle attached, the daemon says why,
# keeps serving, and SIGTERM ends it with exit status 0.
netd=$1
tmp=$(mktemp -d) || exit 1
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/out" "$tmp/stdout"; exit 1; }
# What the daemon says about itself is a message (stderr); it has no results to print.
QLX_HOME="$tmp" QLX_DONGLES=ftdi "$netd" --listen 127.0.0.1:0 >"$tmp/stdout" 2>"$tmp/out" &
pid=$!
i=0
until grep -q "no dongle open: .*; waiting for one" "$tmp/out"; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "no word on the missing dongle"; sleep 0.1
done
grep -q "qlx_netd: 0 interfaces; listening on" "$tmp/out" || fail "not listening"
[ -s "$tmp/stdout" ] && fail "status lines on stdout"
kill -TERM $pid
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
cat "$tmp/out"
