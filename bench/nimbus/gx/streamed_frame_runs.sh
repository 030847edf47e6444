#!/bin/sh
# The streamed 2,000-draw frame against the calls alone (game thread CPU) from RUNS separate runs of
# nimbus_gx_bench, each of 9 interleaved repetitions: a new process places its two threads afresh,
# and that placement can move the figure between levels. Prints every run's line (min / median / max
# and each repetition), then every run's median in the order they ran.
#
# With a second program (a build of other sources, say the tree before a change), the runs
# alternate between the two, each pair in turn order, so load that comes and goes falls on both;
# the end lists both programs' medians side by side with their min / median / max.
# Usage: streamed_frame_runs.sh NIMBUS_GX_BENCH [RUNS [OTHER_NIMBUS_GX_BENCH]]
set -u
bench=$1
runs=${2:-9}
other=${3:-}

# Runs one program once: prints its line, sets `median`.
run_one() {
  out=$("$1" --benchmark_filter='GameCpu' 2>&1) || { echo "$2 run $i failed:"; echo "$out"; exit 1; }
  line=$(printf '%s\n' "$out" | grep 'game thread CPU (goal')
  each=$(printf '%s\n' "$out" | grep 'game thread CPU, each repetition' | sed 's/.*repetition: *//')
  median=$(printf '%s\n' "$line" | sed -n 's/.*median \([0-9.]*\).*/\1/p')
  echo "$2 run $i: ${line#*: } | each: $each"
}

# min / median / max of a list of numbers.
spread() {
  printf '%s\n' $1 | sort -n | awk '{v[NR] = $1} END {printf "min %s, median %s, max %s", v[1], v[int((NR + 1) / 2)], v[NR]}'
}

medians=""
others=""
i=1
while [ "$i" -le "$runs" ]; do
  if [ -n "$other" ] && [ $((i % 2)) -eq 1 ]; then
    run_one "$other" other; others="$others $median"
    run_one "$bench" this; medians="$medians $median"
  elif [ -n "$other" ]; then
    run_one "$bench" this; medians="$medians $median"
    run_one "$other" other; others="$others $median"
  else
    run_one "$bench" this; medians="$medians $median"
  fi
  i=$((i + 1))
done
if [ -n "$other" ]; then
  echo "other: every run's median:$others ($(spread "$others"))"
fi
echo "this: every run's median:$medians ($(spread "$medians"))"
