#!/usr/bin/env bash
# Draws one million lines of eight columns with Trendix2 --export and with kst2 (--png), side
# by side in one run, and prints times, peak memory and their ratios.
# usage: compare_kst.sh BUILD_DIR [LINES]
set -euo pipefail
build=${1:-build-bench}
lines=${2:-1000000}
bin="$build/bin"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/viewer_bench_files" "$work/data.csv" "$work/data.txt" "$lines" 8
values=$((lines * 8))
echo "viewer bench: $lines lines x 8 columns; CSV $(du -m "$work/data.csv" | cut -f1) MB," \
  "table $(du -m "$work/data.txt" | cut -f1) MB"

# Peak memory (kB) and wall time (s) of one run.
measure() { # NAME OUT COMMAND...
  local name=$1 out=$2; shift 2
  python3 "$here/run_measured.py" "$work/$name.err" "$@" >"$work/$name.time" || {
    echo "viewer bench: $name failed:" >&2; cat "$work/$name.err" >&2; return 1; }
  [ -s "$out" ] || { echo "viewer bench: $name wrote no $out" >&2; return 1; }
  cat "$work/$name.time"
}

trendix=("$bin/Trendix2" "$work/data.csv" --export "$work/trendix.png")
# kst2 draws one plot per y column unless told otherwise; -P puts all eight in one plot.
kst=(kst2 "$work/data.txt" -x 1 -P all -y 2 -y 3 -y 4 -y 5 -y 6 -y 7 -y 8 -y 9
  --png "$work/kst.png")
export QLX_HOME="$work"

read -r t_time t_mem < <(measure trendix "$work/trendix.png" "${trendix[@]}")
have_kst=0
if command -v kst2 >/dev/null; then
  if read -r k_time k_mem < <(QT_QPA_PLATFORM=offscreen measure kst "$work/kst.png" "${kst[@]}"); then
    have_kst=1
  fi
fi
row() { # NAME SECONDS KB
  awk -v n="$1" -v t="$2" -v m="$3" -v v="$values" \
    'BEGIN { printf "viewer bench: %-18s %6.2f s  %7.1f MB  %5.1f bytes/value\n", n, t, m / 1024, m * 1024 / v }'
}
row "Trendix2 --export" "$t_time" "$t_mem"
if [ $have_kst = 1 ]; then
  row "kst2 --png" "$k_time" "$k_mem"
  awk -v a="$t_time" -v b="$k_time" -v c="$t_mem" -v d="$k_mem" 'BEGIN {
    printf "viewer bench: time ratio Trendix2/kst2 %.2f (goal <= 0.50), memory ratio %.2f (goal <= 1.00)\n", a / b, c / d }'
else
  echo "viewer bench: kst2 not available, no comparison"
fi

if command -v hyperfine >/dev/null; then
  cmds=("$(printf '%q ' "${trendix[@]}")")
  [ $have_kst = 1 ] && cmds+=("QT_QPA_PLATFORM=offscreen $(printf '%q ' "${kst[@]}")")
  hyperfine --warmup 1 --runs 3 --style basic "${cmds[@]}" 2>&1 | sed 's/^/viewer bench: /'
fi
