#!/bin/sh
# Stands in for sudo in the daemon's tests: records the arguments, one per line, then a
# separator; with BM_FAKE_SUDO_LAUNCH=1 it also does what "open -a PATH" would: starts the app
# in PATH, detached, and returns at once. BM_FAKE_SUDO_STAMP gets the time it started (ns);
# BM_FAKE_SUDO_SLEEP makes it hang that many seconds first.
[ -n "${BM_FAKE_SUDO_STAMP:-}" ] && date +%s%N >> "$BM_FAKE_SUDO_STAMP"
{
    for arg in "$@"; do printf '%s\n' "$arg"; done
    printf -- '--\n'
} >> "$BM_FAKE_SUDO_LOG"
if [ "${BM_FAKE_SUDO_LAUNCH:-0}" = 1 ] && [ "$4" = open ] && [ "$5" = -a ]; then
    setsid "$6/Contents/MacOS/Brindlemesh" >> "$BM_FAKE_SUDO_LOG.app" 2>&1 < /dev/null &
    echo $! > "$BM_FAKE_SUDO_LOG.pid"
fi
[ -n "${BM_FAKE_SUDO_SLEEP:-}" ] && exec sleep "$BM_FAKE_SUDO_SLEEP"
exit "${BM_FAKE_SUDO_EXIT:-0}"
