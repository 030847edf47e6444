#!/bin/sh
# The streamed 2,000-draw frame against the calls alone (game thread CPU) from RUNS separate runs of
# nimbus_gx_bench, each of 9 interleaved repetitions: a new process places its two threads afresh,
# and that placement can move the figure between levels. Prints every run's line (min / median / max
# and each repetition), then every run's median in the order they ran.
# Usage: streamed_frame_runs.sh NIMBUS_GX_BENCH [RUNS]
set -u
bench=$1
runs=${2:-9}
medians=""
i=1
while [ "$i" -le "$runs" ]; do
  out=$("$bench" --benchmark_filter='GameCpu' 2>&1) || { echo "run $i failed:"; echo "$out"; exit 1; }
  line=$(printf '%s\n' "$out" | grep 'game thread CPU (goal')
  each=$(printf '%s\n' "$out" | grep 'game thread CPU, each repetition' | sed 's/.*repetition: *//')
  median=$(printf '%s\n' "$line" | sed -n 's/.*median \([0-9.]*\).*/\1/p')
  echo "run $i: ${line#*: } | each: $each"
  medians="$medians $median"
  i=$((i + 1))
done
echo "every run's median:$medians"
