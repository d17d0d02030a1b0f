#!/usr/bin/env bash
# Without a journal the lines land on standard error, with subsystem and category.
set -euo pipefail
demo=$1
err=$(BM_LOG_BACKEND=stderr "$demo" info nwkBus "bus line" error - "plain line" \
      debug skiff "verbose line" --nslog "nslog line" 2>&1 >/dev/null)
printf '%s\n' "$err"
fail() { echo "FAIL: $*"; exit 1; }
grep -q '<info> \[bm-logdemo:Nwkbus\] bus line$' <<<"$err" || fail "tagged line"
grep -q '<error> \[bm-logdemo:General\] plain line$' <<<"$err" || fail "untagged line"
grep -q 'verbose line' <<<"$err" && fail "verbose line must be dropped"
grep -q 'bm-logdemo\[[0-9]*:[0-9]*\] nslog line$' <<<"$err" || fail "NSLog line"
[ "$(grep -c 'nslog line' <<<"$err")" -eq 1 ] || fail "NSLog line printed twice"
echo "stderr backend: ok"
