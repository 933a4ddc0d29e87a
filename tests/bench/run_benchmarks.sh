#!/usr/bin/env bash
# BUILD_DIR [SCRIPTS_DIR]: runs every benchmark that BUILD_DIR/benchmarks.txt lists, then the
# scripts SCRIPTS_DIR/*/*.sh (default: this folder's) with BUILD_DIR, and says which failed:
# a non-zero status, or a self-check that reported a failure (Google Benchmark's "ERROR
# OCCURRED", a "FAILED" mark) although the program ended with 0. Without a display it runs
# itself under a private Xvfb, so the benchmarks that need one run too. Whatever a benchmark
# left running (the chart viewer the shell starts, detached) is ended with it: each run
# carries a mark in its environment, and the processes that have it afterwards are stopped.
set -uo pipefail
build=${1:-build-bench}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts=${2:-$here}
list="$build/benchmarks.txt"
[ -f "$list" ] || { echo "bench: no $list (configure with -DQLX_BENCH=ON)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null ||
    { echo "bench: no display and no xvfb-run (./qlx bench installs xvfb)" >&2; exit 2; }
  # The screen of a desktop, so that windows get their usual size.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" "$build" "$scripts"
fi

# The processes whose environment holds the mark, this runner's own excepted.
marked() { # MARK
  grep -lxz "QLX_BENCH_RUN=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx $$
}
# Ends what a benchmark left behind: TERM, and KILL for what is still there after 5 s.
end_left_over() { # NAME MARK
  local pids i
  pids=$(marked "$2")
  [ -n "$pids" ] || return 0
  echo "bench: $1 left $(echo $pids | wc -w) process(es) running; ending them" >&2
  kill -TERM $pids 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    pids=$(marked "$2")
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  kill -KILL $pids 2>/dev/null
}

failed=() count=0
run() { # NAME COMMAND...
  local name=$1 mark="$$-$count-$RANDOM" out rc
  shift
  count=$((count + 1))
  out=$(mktemp)
  echo "bench: == $name"
  QLX_BENCH_RUN=$mark "$@" </dev/null 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  end_left_over "$name" "$mark"
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (status $rc)")
  elif grep -Eq 'ERROR OCCURRED|FAILED' "$out"; then
    failed+=("$name (its self-check failed)")
  fi
  rm -f "$out"
}

while read -r b; do
  [ -n "$b" ] || continue
  if [ -x "$b" ]; then run "$(basename "$b")" "$b"; else failed+=("$(basename "$b") (not built)"); fi
done <"$list"
for s in "$scripts"/*/*.sh; do
  [ -f "$s" ] && run "$(basename "$s")" bash "$s" "$build"
done

echo "bench: $count run, ${#failed[@]} failed"
for f in "${failed[@]}"; do echo "bench: FAILED: $f"; done
[ ${#failed[@]} -eq 0 ]
