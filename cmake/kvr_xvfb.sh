#!/bin/sh
# Runs a command under an X server of its own. The server picks a free display itself (-displayfd)
# and names it only once it accepts connections, so any number of these may start at once, from
# one test run or from several on the same machine. -noreset: by default the server resets when its
# last client leaves, and a program that brings up its display again (one per test suite) may meet
# it mid-reset.
# Usage: kvr_xvfb.sh COMMAND [ARGS...]
set -u

dir=$(mktemp -d "${TMPDIR:-/tmp}/kvr_xvfb.XXXXXX") || exit 1
: >"$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT HUP

# The number arrives with its newline once the server is ready.
tries=0
until [ "$(wc -l <"$dir/display")" -ge 1 ] 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/log" >&2
    echo "kvr_xvfb: the X server ended before it was ready" >&2
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ]; then
    echo "kvr_xvfb: the X server was not ready after 120 s" >&2
    exit 1
  fi
  sleep 0.1
done

DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
status=$?
exit "$status"
