#!/bin/sh
# Stands in for sudo in the daemon's tests: records the arguments, one per line, then a
# separator; with BM_FAKE_SUDO_LAUNCH=1 it also does what "open -a PATH" would: starts the app
# in PATH, detached, and returns at once.
{
    for arg in "$@"; do printf '%s\n' "$arg"; done
    printf -- '--\n'
} >> "$BM_FAKE_SUDO_LOG"
if [ "${BM_FAKE_SUDO_LAUNCH:-0}" = 1 ] && [ "$4" = open ] && [ "$5" = -a ]; then
    setsid "$6/Contents/MacOS/Brindlemesh" >> "$BM_FAKE_SUDO_LOG.app" 2>&1 < /dev/null &
    echo $! > "$BM_FAKE_SUDO_LOG.pid"
fi
exit "${BM_FAKE_SUDO_EXIT:-0}"
