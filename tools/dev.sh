#!/usr/bin/env bash
# The README's commands: `tools/dev.sh run [DISC]` (builds kvr_port, kvr_port_eu and
# kvr_port_jp, runs kvr_port), `tools/dev.sh test` and `tools/dev.sh fuzz TARGET [ARGS]` (a long
# run of one libFuzzer target, built optimised in build-fuzz/).
# Both install what is missing (tools/setup/setup-deps.sh, idempotent), configure and build.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
# Tests wait on real time far more than compiles do (programs run at their frame pace, X servers
# start, workers sleep), so twice as many run at once: on two processors the thread-sanitizer
# tree's tests took 0.6 of the time at -j4 that they took at -j2, the plain tree's 0.85. A fuzz
# run is bounded by time, not work, so the fuzz entries keep one per processor: more at once would
# only try fewer inputs each.
TEST_JOBS=${TEST_JOBS:-$((JOBS * 2))}

# One compiler cache for every clone on this machine (CI builds a fresh clone elsewhere).
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kvr_port-ccache}
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# A miss in ccache's default mode runs the preprocessor once more to hash its output; its depend
# mode hashes the files the compiler's own dependency list names instead. Cold, the plain tree took
# 1,567 s of processor time with it, 1,628 without and 1,536 with no cache at all. A user's own
# choice stands: CCACHE_DEPEND, CCACHE_NODEPEND or depend_mode in a ccache.conf. ccache fails every
# compile on a false CCACHE_DEPEND (it wants CCACHE_NODEPEND), so that one is handed over as such.
case "${CCACHE_DEPEND-}" in
0 | [Ff][Aa][Ll][Ss][Ee] | [Nn][Oo] | [Dd][Ii][Ss][Aa][Bb][Ll][Ee])
    unset CCACHE_DEPEND; export CCACHE_NODEPEND=1 ;;
esac
if [ -z "${CCACHE_DEPEND+set}${CCACHE_NODEPEND+set}" ]; then
    case "$(ccache -p 2>/dev/null | sed -n 's/^(\(.*\)) depend_mode = .*/\1/p')" in
    "" | default) export CCACHE_DEPEND=1 ;;
    esac
fi

setup() {
    if [ "$(id -u)" = 0 ]; then bash "$ROOT/tools/setup/setup-deps.sh"
    else sudo bash "$ROOT/tools/setup/setup-deps.sh"; fi
}

# configure DIR [cmake args...]: configure once; later runs only rebuild what changed.
configure() {
    local dir=$1; shift
    if [ ! -f "$ROOT/$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -Wno-dev "$@" >"$ROOT/$dir.configure.log" 2>&1 \
            || { cat "$ROOT/$dir.configure.log"; exit 1; }
    fi
}
build() { cmake --build "$ROOT/$1" -j "$JOBS" "${@:2}"; }

# Accumulates ctest's counts over the trees; the last line of `test` is the plain summary.
PASSED=0; FAILED=0; STATUS=0
CTEST_LOG=""  # the running ctest's copy of its output, removed on exit if a signal ends the script
# The failed entries' output, printed again at the end: a long log's reader may see its middle only
# in part.
FAILED_OUT=""
# run_ctest DIR JOBS [ctest args...]
run_ctest() {
    local dir=$1 jobs=$2; shift 2
    CTEST_LOG=$(mktemp)
    local log=$CTEST_LOG
    echo "== ctest in $dir -j $jobs $*"
    ( cd "$ROOT/$dir" && ctest -j "$jobs" --output-on-failure "$@" ) 2>&1 | tee "$log" || STATUS=1
    local line failed=0; line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    if [ -n "$line" ]; then
        local total
        failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        PASSED=$((PASSED + total - failed)); FAILED=$((FAILED + failed))
    elif ! grep -q 'No tests were found' "$log"; then
        failed=unknown
    fi
    # A run that ended without its summary (ctest killed) shows the entries that failed before.
    if [ "$failed" != 0 ]; then
        STATUS=1
        [ -n "$FAILED_OUT" ] || FAILED_OUT=$(mktemp)
        [ -n "$line" ] || echo "== $dir: ctest ended without its summary" >>"$FAILED_OUT"
        python3 "$ROOT/tools/ci/failed_output.py" "$log" "$dir" >>"$FAILED_OUT" || true
    fi
    rm -f "$log"; CTEST_LOG=""
}

# Wall and processor time (user + system of every finished child) of each step of `test`, so a
# slow CI run shows where its time went. `times` runs in this shell, not in a subshell, so that it
# sees this shell's children.
PHASES=""
TIMES=""
# own_cpu [LINES]: the processor time of `times`' LINES (2: the finished children, 1-2: the shell
# and its finished children) as CPU.
own_cpu() {
    [ -n "$TIMES" ] || TIMES=$(mktemp)
    times >"$TIMES"
    CPU=$(awk -v from="${1%-*}" -v to="${1#*-}" 'NR >= from && NR <= to {
        for (i = 1; i <= 2; ++i) { split($i, p, "m"); n += p[1] * 60 + p[2] } }
        END { printf "%.0f", n }' "$TIMES")
}
child_cpu() { own_cpu 2; }  # sets CPU
phase() { PHASES+=$(printf '%-20s %6d s wall %7d s CPU' "$1" "$2" "$3")$'\n'; }
timed() {
    local name=$1; shift
    local w0=$SECONDS c0; child_cpu; c0=$CPU
    "$@"
    child_cpu
    phase "$name" $((SECONDS - w0)) $((CPU - c0))
}

# The sanitizer trees' background build, while it runs: stopped with the script however the
# script ends (a failed step, Ctrl-C, a kill of the script alone), from the top down so that its
# loop starts no further tree and ninja stops its compilers.
SAN_PID=""
tree_of() { local c; echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree_of "$c"; done; }
stop_sanitizers() {
    [ -n "$SAN_PID" ] || return 0
    local pids; pids=$(tree_of "$SAN_PID")
    kill -TERM $pids 2>/dev/null || true
    SAN_PID=""
}
trap 'stop_sanitizers; [ -z "$TIMES" ] || rm -f "$TIMES" "$TIMES.sanitizers"; [ -z "$CTEST_LOG" ] || rm -f "$CTEST_LOG"
      [ -z "$FAILED_OUT" ] || rm -f "$FAILED_OUT"' EXIT

cmd=${1:-}; shift || true
case "$cmd" in
run)
    setup
    configure build
    # All three: a European or Japanese disc is handed over to kvr_port_eu or kvr_port_jp beside it.
    build build --target kvr_port kvr_port_eu kvr_port_jp
    exec "$ROOT/build/kvr_port" "$@"
    ;;
test)
    timed setup setup
    # A CI run keeps line tables only in the plain tree too (backtraces keep file and line), and
    # compiles the libraries in batches in every tree (the sanitizer and fuzz trees are CI's).
    timed configure configure build ${CI:+-DKVR_LINE_TABLES_ONLY=ON -DKVR_UNITY=ON}
    # The address sanitizer's tree is clang's with coverage on every object, and its fuzz targets
    # link its libraries: one tree instead of two that compiled the parsers alike.
    timed configure configure build-asan -DKVR_SANITIZE=address -DKVR_FUZZ_TARGETS=ON -DKVR_BUILD_BENCH=OFF \
        -DKVR_UNITY=ON -DKVR_FUZZ_OPTIMIZE=-O0 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    timed configure configure build-tsan -DKVR_SANITIZE=thread -DKVR_BUILD_BENCH=OFF -DKVR_UNITY=ON
    # The plain tree builds everything (programs, tools, benchmarks); the others only what their
    # tests run.
    echo "== building build"
    timed "build build" build build
    # The plain tree's tests wait on frames most of their time (on two processors they kept 1.2 of
    # them busy), so the sanitizer trees compile beside them in the idle scheduling class: they
    # take only what the tests leave, and the tests' frames keep their pace.
    echo "== building build-asan and build-tsan beside the plain tree's tests (log: build-sanitizers.log)"
    # The background build is reaped, and its processor time counted among this shell's
    # children, whenever it ends, within the tests' step or after it: it writes its own, and the
    # tests' step gets what is left of the two steps'.
    child_cpu; SAN_C0=$CPU SAN_START=$SECONDS SAN_CPU_FILE="$TIMES.sanitizers"  # TIMES made by then
    trap 'exit 130' INT; trap 'exit 143' TERM; trap 'exit 129' HUP
    (
        chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
        for t in build-asan build-tsan; do echo "== building $t"; build "$t" --target kvr_tests; done
        own_cpu 1-2; echo "$CPU" >"$SAN_CPU_FILE"
    ) >"$ROOT/build-sanitizers.log" 2>&1 &
    SAN_PID=$!
    W0=$SECONDS
    run_ctest build "$TEST_JOBS"
    CTEST_WALL=$((SECONDS - W0)) W0=$SECONDS
    if ! wait "$SAN_PID"; then
        SAN_PID=""
        tail -n 60 "$ROOT/build-sanitizers.log"; echo "== the sanitizer trees did not build"; exit 1
    fi
    SAN_PID=""
    trap - INT TERM HUP
    child_cpu; SAN_CPU=$(cat "$SAN_CPU_FILE"); rm -f "$SAN_CPU_FILE"
    CTEST_CPU=$((CPU - SAN_C0 - SAN_CPU))  # each term rounded
    phase "ctest build" "$CTEST_WALL" $((CTEST_CPU < 0 ? 0 : CTEST_CPU))
    phase "build sanitizers" $((SECONDS - W0)) "$SAN_CPU"
    echo "== sanitizer trees built $((SECONDS - SAN_START)) s after they began, $((SECONDS - W0)) s after the plain tests"
    timed "ctest build-asan" run_ctest build-asan "$TEST_JOBS" -LE '^fuzz$'
    timed "ctest build-tsan" run_ctest build-tsan "$TEST_JOBS"
    timed "ctest fuzz" run_ctest build-asan "$JOBS" -L '^fuzz$'
    ccache -s 2>/dev/null | grep -E 'Hits|Misses' | head -3 || true
    [ -z "$FAILED_OUT" ] || cat "$FAILED_OUT"
    printf '== time per step (%s build jobs, %s test jobs)\n%s' "$JOBS" "$TEST_JOBS" "$PHASES"
    echo "tests: $PASSED passed, $FAILED failed"
    exit $STATUS
    ;;
fuzz)
    # A tree of the fuzz targets alone, at the build type's optimisation, for runs longer than
    # CI's (its corpus and findings under build-fuzz/fuzz-work/TARGET).
    [ $# -ge 1 ] || { echo "usage: tools/dev.sh fuzz TARGET [libFuzzer options...]" >&2; exit 2; }
    target=$1; shift
    setup
    configure build-fuzz -DKVR_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    build build-fuzz --target "$target"
    mkdir -p "$ROOT/build-fuzz/fuzz-work/$target"
    exec "$ROOT/build-fuzz/tests/fuzz/$target" "$@" "$ROOT/build-fuzz/fuzz-work/$target" "$ROOT/tests/fuzz/corpus/$target"
    ;;
*)
    echo "usage: tools/dev.sh run [DISC...] | tools/dev.sh test | tools/dev.sh fuzz TARGET [ARGS...]" >&2
    exit 2
    ;;
esac
