#!/bin/sh
# The bug-report recorder's cost in the real program: kvr_port on the synthetic game disc under an X
# server of its own on the software Vulkan device, at the default settings (a 1280 x 960 window, the
# recording at its defaults), with the recorder on and off in turn. After a warm-up of WARM seconds
# each run's processor time over SECONDS is read from /proc (the process, and each thread by name),
# as a share of one core.
# Usage: program_cpu.sh BUILD_DIR [RUNS [SECONDS [WARM]]]   (prints one line per run, then the threads)
set -u
build=$(cd "$1" && pwd)
runs=${2:-3}
seconds=${3:-15}
warm=${4:-8}
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
icd=$(sed -n 's/^KVR_MESA_ICD:FILEPATH=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^KVR_MESA_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/kvr_recorder_cpu.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$build/tools/fixtures/game_disc/kvr_mkgamedisc" "$work/game.iso" >/dev/null || exit 1
hz=$(getconf CLK_TCK)

one_run() {  # MODE -> "MODE total%" and per-thread lines "  name %"
  mode=$1
  dir="$work/$mode.$$"
  rm -rf "$dir" && mkdir -p "$dir/xdg"
  : >"$dir/port_settings.ini"
  (
    cd "$dir" || exit 1
    export VK_DRIVER_FILES="$icd" VK_ICD_FILENAMES="$icd" LD_LIBRARY_PATH="$libdir" KVR_PORT_SOFTWARE_GPU=1
    export MESA_SHADER_CACHE_DIR="$build/mesa-cache" XDG_RUNTIME_DIR="$dir/xdg"
    export KVR_PORT_SETTINGS="$dir/port_settings.ini" KVR_PORT_USER_DIR="$dir/user" KVR_PORT_CACHE_DIR="$dir/cache"
    if [ "$mode" = on ]; then export KVR_PORT_BUGREPORT=1; else export KVR_PORT_BUGREPORT=0; fi
    exec sh "$source_dir/cmake/kvr_xvfb.sh" sh -c '
      "$1" "$2" >out.txt 2>err.txt & pid=$!
      sleep "$3"
      for t in /proc/$pid/task/*; do echo "${t##*/}|$(cat $t/comm)|$(sed "s/.*) //" $t/stat | awk "{print \$12 + \$13}")"; done >a.txt
      p0=$(sed "s/.*) //" /proc/$pid/stat | awk "{print \$12 + \$13}")
      sleep "$4"
      p1=$(sed "s/.*) //" /proc/$pid/stat | awk "{print \$12 + \$13}")
      for t in /proc/$pid/task/*; do echo "${t##*/}|$(cat $t/comm)|$(sed "s/.*) //" $t/stat | awk "{print \$12 + \$13}")"; done >b.txt
      kill $pid; wait $pid 2>/dev/null
      echo $((p1 - p0)) >total.txt' sh "$build/kvr_port" "$work/game.iso" "$warm" "$seconds"
  )
  awk -v t="$(cat "$dir/total.txt")" -v s="$seconds" -v hz="$hz" -v m="$mode" \
    'BEGIN { printf "%s %.1f%%\n", m, 100 * t / hz / s }'
  # Threads by name, summed (several threads share a name); a thread started in between counts
  # from 0.
  awk -F '|' -v s="$seconds" -v hz="$hz" 'NR == FNR { a[$1] = $3; next }
    { d[$2] += $3 - a[$1] }
    END { for (n in d) if (d[n] > 0) printf "  %-16s %6.1f%%\n", n, 100 * d[n] / hz / s }' \
    "$dir/a.txt" "$dir/b.txt" | sort -k2 -nr
}

i=0
while [ "$i" -lt "$runs" ]; do
  one_run on
  one_run off
  i=$((i + 1))
done
