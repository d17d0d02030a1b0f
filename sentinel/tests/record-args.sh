#!/bin/sh
# Stands in for sudo: records each argument on a line of its own, then a separator, and exits
# with BM_RECORD_EXIT (0 by default).
{
    for arg in "$@"; do printf '%s\n' "$arg"; done
    printf -- '--\n'
} >> "$BM_RECORD_FILE"
exit "${BM_RECORD_EXIT:-0}"
