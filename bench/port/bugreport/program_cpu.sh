#!/bin/sh
# The bug-report recorder's cost in the real program: kvr_port on the synthetic game disc under an X
# server of its own on the software Vulkan device, at the default settings (a 1280 x 960 window, the
# recording at its defaults), with the recorder on and off in turn. After a warm-up of WARM seconds
# each run's processor time over SECONDS is read from /proc (the process, and each thread by name),
# as a share of one core. With BASELINE_EXE (another build's kvr_port, e.g. the main branch's) each
# round also runs that program with the recorder on ("base"), in turn with this build's: the two
# builds' figures then come from the same run. The whole process's share swings with the machine's
# load far more than the recorder moves it: compare the recorder's threads (kvr-bugreport, and the
# presenting thread, "Nimbus render w"), whose medians per mode close the output. With TOGETHER=1
# the runs of a round start at the same time, each under its own X server, so that the machine's
# load of the moment falls on them alike and the paired differences of the process shrink toward
# the recorder's own share.
# Usage: program_cpu.sh BUILD_DIR [RUNS [SECONDS [WARM [BASELINE_EXE]]]]
#   (prints one line per run, then its threads)
set -u
build=$(cd "$1" && pwd)
runs=${2:-3}
seconds=${3:-15}
warm=${4:-8}
baseline=${5:-}
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
icd=$(sed -n 's/^KVR_MESA_ICD:FILEPATH=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^KVR_MESA_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/kvr_recorder_cpu.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$build/tools/fixtures/game_disc/kvr_mkgamedisc" "$work/game.iso" >/dev/null || exit 1
hz=$(getconf CLK_TCK)

one_run() {  # MODE -> "MODE total%" and per-thread lines "  name %"
  mode=$1
  exe="$build/kvr_port"
  [ "$mode" = base ] && exe=$baseline
  dir="$work/$mode.$$"
  rm -rf "$dir" && mkdir -p "$dir/xdg"
  : >"$dir/port_settings.ini"
  (
    cd "$dir" || exit 1
    export VK_DRIVER_FILES="$icd" VK_ICD_FILENAMES="$icd" LD_LIBRARY_PATH="$libdir" KVR_PORT_SOFTWARE_GPU=1
    export MESA_SHADER_CACHE_DIR="$build/mesa-cache" XDG_RUNTIME_DIR="$dir/xdg"
    export KVR_PORT_SETTINGS="$dir/port_settings.ini" KVR_PORT_USER_DIR="$dir/user" KVR_PORT_CACHE_DIR="$dir/cache"
    if [ "$mode" = off ]; then export KVR_PORT_BUGREPORT=0; else export KVR_PORT_BUGREPORT=1; fi
    exec sh "$source_dir/cmake/kvr_xvfb.sh" sh -c '
      "$1" "$2" >out.txt 2>err.txt & pid=$!
      sleep "$3"
      for t in /proc/$pid/task/*; do echo "${t##*/}|$(cat $t/comm)|$(sed "s/.*) //" $t/stat | awk "{print \$12 + \$13}")"; done >a.txt
      p0=$(sed "s/.*) //" /proc/$pid/stat | awk "{print \$12 + \$13}")
      sleep "$4"
      p1=$(sed "s/.*) //" /proc/$pid/stat | awk "{print \$12 + \$13}")
      for t in /proc/$pid/task/*; do echo "${t##*/}|$(cat $t/comm)|$(sed "s/.*) //" $t/stat | awk "{print \$12 + \$13}")"; done >b.txt
      kill $pid; wait $pid 2>/dev/null
      echo $((p1 - p0)) >total.txt' sh "$exe" "$work/game.iso" "$warm" "$seconds"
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
  if [ "${TOGETHER:-0}" = 1 ]; then
    one_run on >"$work/round.on" &
    [ -n "$baseline" ] && one_run base >"$work/round.base" &
    one_run off >"$work/round.off" &
    wait
    cat "$work/round.on"
    [ -n "$baseline" ] && cat "$work/round.base"
    cat "$work/round.off"
  else
    one_run on
    [ -n "$baseline" ] && one_run base
    one_run off
  fi
  i=$((i + 1))
done | tee "$work/all.txt"
# Min / median / max per mode of the whole process and of the threads the recorder adds to or works
# on; then what the recorder costs the presenting thread and the process, each round's run with the
# recorder on less the same round's run with it off. The software rasterizer's threads (llvmpipe-*)
# are summed: a capture's copy or pass shows there.
awk 'function flush() { if (mode != "") ras[mode] = ras[mode] " " sum }
  /^[a-z]+ [0-9.]+%$/ { flush(); mode = $1; sum = 0; v = $2; sub("%", "", v); total[mode] = total[mode] " " v; next }
  $1 == "kvr-bugreport" { v = $2; sub("%", "", v); rec[mode] = rec[mode] " " v }
  $1 == "Nimbus" && $2 == "render" { v = $4; sub("%", "", v); pres[mode] = pres[mode] " " v }
  $1 ~ /^llvmpipe-/ { v = $2; sub("%", "", v); sum += v }
  function spread(list,   n, a, i, j, t, mid) {
    n = split(list, a, " ")
    if (n == 0) return "      -"
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    mid = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    return sprintf("%5.1f / %5.1f / %5.1f", a[1], mid, a[n])
  }
  function less(list, base,   n, a, b, i, out) {
    n = split(list, a, " ")
    if (split(base, b, " ") < n) n = split(base, b, " ")
    out = ""
    for (i = 1; i <= n; i++) out = out " " (a[i] - b[i])
    return out
  }
  END {
    flush()
    print "share of a core, min / median / max over the runs"
    printf "  %-4s  %-21s  %-21s  %-21s  %-21s\n", "mode", "process", "recorder thread", "presenting thread",
      "rasterizer threads"
    for (m in total)
      printf "  %-4s  %-21s  %-21s  %-21s  %-21s\n", m, spread(total[m]), spread(rec[m]), spread(pres[m]), spread(ras[m])
    print "the recorder on less off, paired by round: presenting thread, rasterizer threads, process"
    for (m in total) if (m != "off" && ("off" in total))
      printf "  %-4s  %-21s  %-21s  %-21s\n", m, spread(less(pres[m], pres["off"])), spread(less(ras[m], ras["off"])),
        spread(less(total[m], total["off"]))
  }' "$work/all.txt"
