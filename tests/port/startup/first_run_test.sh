#!/usr/bin/env bash
# The first runs of a new user, played with the real program: options, no display (refused, and
# played headless on the Null back end), the software Vulkan driver found by itself, a killed start
# followed by a normal one, and the disc prompt (its box answered with keys, its file dialog).
# Usage: kvr_xvfb.sh first_run_test.sh KVR_PORT SMALL_DISC_TOOL: the X server comes from
# cmake/kvr_xvfb.sh (DISPLAY); the runs without a display start the program with a cleared
# environment. Needs xwininfo, xdotool and zenity; with KVR_SHOTS_DIR set it also saves screenshots
# of the game window, the prompt and the dialog there.
set -uo pipefail
PROGRAM=$1
DISC_TOOL=$2
PASSED=0
FAILED=0
WORK=$(mktemp -d "${KVR_PORT_TEST_TMP:-${TMPDIR:-/tmp}}/first_run.XXXXXX")
RUN_PID=
cleanup() {
    [ -n "$RUN_PID" ] && kill -KILL "$RUN_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

check() {  # check NAME CONDITION...: one result line per check
    local name=$1; shift
    if "$@"; then PASSED=$((PASSED + 1)); echo "ok: $name"
    else FAILED=$((FAILED + 1)); echo "FAILED: $name"; return 1; fi
}
show() { sed 's/^/  | /' "$1"; }  # show LOG: the program's own lines, after a failed check
has() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
# Waits, at most about 60 s, for a command to succeed; the program's own progress is the event.
wait_for() { local i; for i in $(seq 1 300); do "$@" && return 0; sleep 0.2; done; return 1; }

# A new user: the program alone in a fresh folder (its settings are created beside it), a fresh
# home, no Vulkan driver named in the environment.
USER_DIR=$WORK/game
mkdir -p "$USER_DIR" "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
ln "$PROGRAM" "$USER_DIR/kvr_port" 2>/dev/null || cp "$PROGRAM" "$USER_DIR/kvr_port"
GAME=$USER_DIR/kvr_port
SETTINGS=$USER_DIR/port_settings.ini
MARKER=$SETTINGS.gpustart
"$DISC_TOOL" "$WORK/disc.iso" RQVE5X || exit 1
run() {  # run LOG ENV... -- ARGS...: the program as a user starts it, standard error to LOG
    local log=$1; shift
    local envs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    env -i HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/runtime" "${envs[@]}" "$GAME" "$@" \
        >"$log.out" 2>"$log"
}

# Options print and end; an unknown one is refused.
run "$WORK/help" -- --help; code=$?
check "--help exits 0 with the usage" test $code = 0 -a -s "$WORK/help.out"
check "--help prints the usage" has "$WORK/help.out" "Usage: kvr_port [DISC]"
run "$WORK/version" -- --version; code=$?
check "--version exits 0" test $code = 0
check "--version prints the version" grep -qE '^kvr_port [0-9]+\.[0-9]+' "$WORK/version.out"
run "$WORK/bad" -- --fullscreen "$WORK/disc.iso"; code=$?
check "an unknown option exits 64" test $code = 64
check "an unknown option gets a hint" has "$WORK/bad" "Try 'kvr_port --help' for more information."
check "options leave no settings file" test ! -e "$SETTINGS"

# No display: one line, its own exit code, no start marker, no backtrace.
run "$WORK/nodisplay" KVR_PORT_SOFTWARE_GPU=1 -- "$WORK/disc.iso"; code=$?
check "no display exits 5" test $code = 5
check "no display says so in one line" test "$(grep -c 'no display to open the game window on' "$WORK/nodisplay")" = 1
check "no display hints at xvfb-run" has "$WORK/nodisplay" "or under xvfb-run"
check "no display leaves no start marker" test ! -e "$MARKER"
check "no display prints no backtrace" lacks "$WORK/nodisplay" "game main thread at the time"
check "no display writes no settings file" test ! -e "$SETTINGS"
check "no display creates no user data folder" test ! -e "$WORK/home/.local/share/Super Ruvio Solvane"
check "no display starts no replay recording" lacks "$WORK/nodisplay" "[port] replay:"

# No display, on the Null back end: the game runs on SDL's off-screen video, or on the video driver
# the user names, and presents nothing.
run "$WORK/headless" KVR_PORT_NULLGFX=1 KVR_PORT_STANDIN_MAIN=40:6 -- "$WORK/disc.iso"; code=$?
check "the Null back end runs without a display" test $code = 6
check "the Null back end without a display is backend 8" has "$WORK/headless" "[port] Nimbus initialised (backend 8,"
check "the Null back end without a display plays its frames" has "$WORK/headless" "[port] frame 1 (retrace"
check "the Null back end without a display reports no error" lacks "$WORK/headless" "ERROR: nimbus::gpu"
check "a Null run prints no Vulkan error" lacks "$WORK/headless" "Vulkan"
check "a Null run asked for says nothing of a missing GPU" lacks "$WORK/headless" "no GPU found"
check "the first start writes the default settings" has "$WORK/headless" "[port] settings: created $SETTINGS"
run "$WORK/headless_dummy" KVR_PORT_NULLGFX=1 SDL_VIDEO_DRIVER=dummy KVR_PORT_STANDIN_MAIN=10:2 -- "$WORK/disc.iso"
code=$?
check "the Null back end runs on SDL's dummy video" test $code = 2
check "a Null run leaves no start marker" test ! -e "$MARKER"
check "null is not saved as the graphics API" lacks "$SETTINGS" "backend = null"

# A display for the rest: the X server of our own that kvr_xvfb.sh started.
[ -n "${DISPLAY:-}" ] || { echo "FAILED: no X display (run under cmake/kvr_xvfb.sh)"; echo "$PASSED passed, $((FAILED + 1)) failed"; exit 1; }
D=DISPLAY=$DISPLAY

# Without a GPU (no Vulkan driver at all) and without the software driver: the Null back end, and
# one line that says so and how to draw anyway.
run "$WORK/nogpu" "$D" VK_DRIVER_FILES=/nonexistent/icd.json KVR_PORT_STANDIN_MAIN=3:0 -- "$WORK/disc.iso"; code=$?
check "no GPU still runs" test $code = 0 || show "$WORK/nogpu"
check "no GPU runs the Null back end" has "$WORK/nogpu" "[port] Nimbus initialised (backend 8,"
check "no GPU says so in one line, with the software driver's switch" \
    test "$(grep -c '^\[port\] no GPU found: running on the Null back end, nothing will be drawn; start with KVR_PORT_SOFTWARE_GPU=1' "$WORK/nogpu")" = 1

# The software Vulkan driver is found by KVR_PORT_SOFTWARE_GPU=1 alone.
( cd "$WORK" && run "$WORK/first" "$D" KVR_PORT_SOFTWARE_GPU=1 KVR_PORT_STANDIN_MAIN=130:7 KVR_PORT_VISIBLE=1 \
    KVR_PORT_SHOT=2 KVR_PORT_SHOT_WINDOW=1 KVR_PORT_SHOT_DISPLAY=2:2 -- "$WORK/disc.iso" ); code=$?
check "first start exits with the game main's result" test $code = 7
check "the next start reads them" has "$WORK/first" "[port] settings: loaded $SETTINGS"
check "first start runs on Vulkan" has "$WORK/first" "[port] Nimbus initialised (backend 4,"
check "first start leaves no start marker" test ! -e "$MARKER"
check "the settings name Vulkan" has "$SETTINGS" "backend = vulkan"
check "the window screenshot is saved" has "$WORK/first" "[port] screenshot shot_2.bmp: saved"
# A 24-bit BMP of the 1280 x 960 window: 54 bytes of header and 1280 * 960 * 3 of pixels.
is_window_picture() { test "$(head -c 2 "$1" 2>/dev/null)" = BM -a "$(stat -c %s "$1" 2>/dev/null)" = 3686454; }
check "the window screenshot is a picture of the window" is_window_picture "$WORK/shot_2.bmp"
# Display dumps at frames 2 and 3: the first is saved from the same picture as the window shot.
check "the display dumps are saved" has "$WORK/first" "[port] screenshot disp_001_L.bmp: saved"
check "the first display dump is the window shot's picture" cmp -s "$WORK/shot_2.bmp" "$WORK/disp_000_L.bmp"
check "the second display dump is a picture of the window" is_window_picture "$WORK/disp_001_L.bmp"
check "two display dumps only" test ! -e "$WORK/disp_002_L.bmp"

# A start killed while it runs leaves its marker; the next start still runs Vulkan.
env -i HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/runtime" "$D" KVR_PORT_SOFTWARE_GPU=1 \
    KVR_PORT_STANDIN_MAIN=100000:0 "$GAME" "$WORK/disc.iso" >/dev/null 2>"$WORK/killed" &
RUN_PID=$!
wait_for has "$WORK/killed" "[port] frame 1 (retrace"
if [ -n "${KVR_SHOTS_DIR:-}" ]; then
    mkdir -p "$KVR_SHOTS_DIR"
    import -window root "$KVR_SHOTS_DIR/window.png"
fi
kill -KILL "$RUN_PID"; wait "$RUN_PID" 2>/dev/null; RUN_PID=
check "a killed start leaves its marker" test -e "$MARKER"
run "$WORK/after_kill" "$D" KVR_PORT_SOFTWARE_GPU=1 KVR_PORT_STANDIN_MAIN=10:3 -- "$WORK/disc.iso"; code=$?
check "the start after the kill exits normally" test $code = 3
check "the start after the kill notices it" has "$WORK/after_kill" "did not finish starting last time"
check "the start after the kill still runs Vulkan" has "$WORK/after_kill" "[port] Nimbus initialised (backend 4,"
check "the start after the kill removes the marker" test ! -e "$MARKER"
check "null is never saved as the graphics API" lacks "$SETTINGS" "backend = null"

# Without a disc the prompt opens; its box fits the screen and goes with the program.
mkdir -p "$WORK/elsewhere"
( cd "$WORK/elsewhere" && exec env -i HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/runtime" "$D" \
    KVR_PORT_SOFTWARE_GPU=1 "$GAME" \
    >/dev/null 2>"$WORK/prompt" ) &
RUN_PID=$!
box_shown() { xwininfo -name "Super Ruvio Solvane - game data" >"$WORK/box" 2>/dev/null; }
check "the prompt opens without a disc" wait_for box_shown || show "$WORK/prompt"
width=$(sed -n 's/^ *Width: *//p' "$WORK/box")
left=$(sed -n 's/^ *Absolute upper-left X: *//p' "$WORK/box")
check "the prompt fits the 1280-pixel screen" test "${width:-99999}" -le 1280 -a "${left:--1}" -ge 0
check "the prompt says why it asks" has "$WORK/prompt" "[port] disc: The game data was not found. (asking for the disc)"
if [ -n "${KVR_SHOTS_DIR:-}" ]; then import -window root "$KVR_SHOTS_DIR/prompt.png"; fi
kill -KILL "$RUN_PID"; wait "$RUN_PID" 2>/dev/null; RUN_PID=
box_gone() { ! box_shown; }
check "the prompt goes with the program, even when it is killed" wait_for box_gone

# Without a display nobody can be asked: a failure that says what to do instead.
( cd "$WORK/elsewhere" && run "$WORK/no_prompt" KVR_PORT_NULLGFX=1 -- ); code=$?
check "no way to ask for the disc exits 1" test $code = 1
check "no way to ask for the disc says so" has "$WORK/no_prompt" "[port] disc: the disc prompt cannot be shown:"
check "no way to ask for the disc says what to do" has "$WORK/no_prompt" \
    "[port] disc: give the disc image or disc folder as the program's argument"

# The box answered with keys, on the Null back end (no GPU needed).
prompt_run() {  # prompt_run LOG: the program without a disc, in the background
    ( cd "$WORK/elsewhere" && exec env -i HOME="$WORK/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WORK/runtime" "$D" \
        KVR_PORT_NULLGFX=1 "$GAME" >/dev/null 2>"$1" ) &
    RUN_PID=$!
}
press() {  # press KEY: the key in the box
    local window
    window=$(xdotool search --name "Super Ruvio Solvane - game data" 2>/dev/null | head -1)
    [ -n "$window" ] && xdotool windowfocus --sync "$window" key "$1"
}
prompt_run "$WORK/cancel"
wait_for box_shown && press Escape
wait "$RUN_PID"; code=$?; RUN_PID=
check "Cancel in the box ends the program with 0" test $code = 0
check "Cancel is no failure" lacks "$WORK/cancel" "cannot be shown"

# OK opens the file dialog (a zenity process); a kill of the program takes it along.
prompt_run "$WORK/dialog"
DIALOG=
dialog_open() { DIALOG=$(ps -o pid= -o comm= --ppid "$RUN_PID" | awk '$2 == "zenity" { print $1 }'); [ -n "$DIALOG" ]; }
wait_for box_shown && press Return
check "OK in the box opens the file dialog" wait_for dialog_open
if [ -n "${KVR_SHOTS_DIR:-}" ]; then import -window root "$KVR_SHOTS_DIR/dialog.png"; fi
kill -KILL "$RUN_PID"; wait "$RUN_PID" 2>/dev/null; RUN_PID=
dialog_gone() { local state; state=$(ps -o stat= -p "${DIALOG:-0}"); [ -z "$state" ] || [ "${state#Z}" != "$state" ]; }
check "the file dialog goes with the program, even when it is killed" wait_for dialog_gone
[ -n "$DIALOG" ] && kill -KILL "$DIALOG" 2>/dev/null

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
