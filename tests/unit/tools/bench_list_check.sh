#!/bin/sh
# Configures a benchmark build (without the Qt programs, so it needs no display libraries)
# and checks that its list holds every benchmark program of tests/bench, helpers excepted,
# and that ./qlx bench runs that list, without a display too, and fails with a benchmark.
set -eu
src=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" -S "$src" -B "$work" -G Ninja -DQLX_BENCH=ON -DQLX_GUI=OFF > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
listed=$(sed 's|.*/||' "$work/benchmarks.txt" | sort)
# The benchmark folders that a build without the Qt programs leaves out.
want=$(for f in "$src"/tests/bench/*/CMakeLists.txt; do
  area=$(basename "$(dirname "$f")")
  [ "$area" = shell ] || [ "$area" = viewer ] && continue
  sed -n 's/^add_executable(\([A-Za-z0-9_]*\).*/\1/p' "$f"
done | sort)
helpers=$(grep -ho 'set_target_properties(\([A-Za-z0-9_]*\) PROPERTIES QLX_BENCH_HELPER' \
  "$src"/tests/bench/*/CMakeLists.txt | sed 's/set_target_properties(\([A-Za-z0-9_]*\).*/\1/')
for h in $helpers; do want=$(echo "$want" | grep -vx "$h" || true); done
if [ "$listed" != "$want" ]; then
  echo "benchmarks listed:"; echo "$listed"; echo "benchmark programs:"; echo "$want"; exit 1
fi
echo "$listed" | grep -qx driver_bench || { echo "driver_bench is not listed"; exit 1; }
runner=$src/tests/bench/run_benchmarks.sh
grep -q 'tests/bench/run_benchmarks.sh' "$src/qlx" && grep -q 'benchmarks.txt' "$runner" ||
  { echo "./qlx bench does not run the list"; exit 1; }
# A failed self-check fails the run, and without a display the GUI ones get a virtual one.
grep -q 'failed+=' "$runner" || { echo "./qlx bench ignores a failed benchmark"; exit 1; }
grep -q 'xvfb-run -a' "$runner" || { echo "./qlx bench needs a display"; exit 1; }
echo "all $(echo "$listed" | wc -l) benchmarks listed"
