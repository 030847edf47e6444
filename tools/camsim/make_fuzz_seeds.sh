#!/bin/sh
# Writes the seeds of the camera_camsim_script fuzz target: the checked-in walk and a script with
# every command, a refused line, the frame budget spent and comments after the numbers on DOS lines.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/tests/fuzz/corpus/camera_camsim_script"
mkdir -p "$out"
cp "$root/tests/src/Camera/golden/camsim_walk.script" "$out/walk.script"
printf '# every command\nratio 0.25\nwall -500 300 500 400\nface 16384\nstick 0.5 -1\nwalk 10 25\nstand 3\n' \
  > "$out/commands.script"
printf 'walk 5 10\nratio 0.5\n' > "$out/ratio_after_start.script"
printf 'stand 100000\nstand 1\n' > "$out/frame_budget.script"
printf 'stand 2 # wait\r\nwalk 3 5\t# on\r\nstand 1.5\r\n' > "$out/trailing.script"
