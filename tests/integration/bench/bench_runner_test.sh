#!/bin/sh
# RUNNER: the benchmark runner, on stand-in benchmarks and without a display, runs the one
# that needs a display (under its own Xvfb), reports a failed self-check as a failure although
# the program ended with 0, and leaves nothing running that a benchmark started detached.
runner=$1
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/out" >&2; exit 1; }
bench() { # NAME BODY
  printf '#!/bin/sh\n%s\n' "$2" >"$tmp/$1"
  chmod +x "$tmp/$1"
  echo "$tmp/$1" >>"$tmp/benchmarks.txt"
}
bench plain 'echo "plain: 12 ms"'
bench self_check 'echo "BM_Readout/64   ERROR OCCURRED: '"'"'no simulated dongle'"'"'"'
bench needs_display '[ -n "$DISPLAY" ] || { echo "run it under xvfb-run" >&2; exit 2; }'
# A viewer that outlives its benchmark, as the shell's detached chart viewer does.
bench viewer "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \$! >'$tmp/viewer.pid'"
bench broken 'exit 3'
mkdir "$tmp/scripts"

env -u DISPLAY -u WAYLAND_DISPLAY bash "$runner" "$tmp" "$tmp/scripts" >"$tmp/out" 2>&1
rc=$?
[ $rc -ne 0 ] || fail "the runner exits 0 although benchmarks failed"
grep -q '^bench: 5 run, 2 failed$' "$tmp/out" || fail "not 5 run, 2 failed"
grep -q '^bench: FAILED: self_check (its self-check failed)$' "$tmp/out" ||
  fail "the failed self-check is no failure"
grep -q '^bench: FAILED: broken (status 3)$' "$tmp/out" || fail "a failed status is no failure"
grep -q 'FAILED: needs_display' "$tmp/out" && fail "the benchmark that needs a display did not get one"
pid=$(cat "$tmp/viewer.pid")
[ -n "$pid" ] || fail "the viewer stand-in did not start"
# Ended by the runner, it may still be a zombie of init for a moment: wait, generously.
i=0
while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { kill "$pid"; fail "the viewer stand-in $pid is still running"; }
  sleep 0.1
done
echo "runner: 5 run, 2 failures found, nothing left running"
