#!/usr/bin/env bash
# With a journal the lines land there, with SUBSYSTEM, CATEGORY and PRIORITY. A private journald
# runs in a mount namespace of its own, so the test needs no system journal and leaves none behind.
set -euo pipefail
demo=$1
journald=/lib/systemd/systemd-journald
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || [ ! -x "$journald" ] \
   || ! command -v journalctl >/dev/null; then
    echo "skipped: needs root, unshare, systemd-journald and journalctl"
    exit 77
fi
if ! unshare -m --propagation private true 2>/dev/null; then
    echo "skipped: cannot make a mount namespace here"
    exit 77
fi

exec unshare -m --propagation private bash -s "$demo" "$journald" <<'INNER'
set -euo pipefail
demo=$1 journald=$2
mount -t tmpfs tmpfs /run
[ -d /var/log/journal ] && mount -t tmpfs tmpfs /var/log/journal
mkdir -p /run/systemd/journal /run/log/journal
"$journald" >/dev/null 2>&1 &
jpid=$!
trap 'kill $jpid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -S /run/systemd/journal/socket ] && break; sleep 0.05; done
[ -S /run/systemd/journal/socket ] || { echo "FAIL: journald did not start"; exit 1; }

err=$("$demo" info nwkBus "bus line" error - "plain line" debug skiff "verbose line" 2>&1)
[ -z "$err" ] || { echo "FAIL: standard error should stay empty with a journal: $err"; exit 1; }

found=""
for _ in $(seq 100); do
    found=$(journalctl --no-pager -o export SUBSYSTEM=bm-logdemo 2>/dev/null || true)
    grep -q '^MESSAGE=plain line$' <<<"$found" && break
    sleep 0.05
done
printf '%s\n' "$found" | grep -E '^(MESSAGE|SUBSYSTEM|CATEGORY|PRIORITY)=' || true
fail() { echo "FAIL: $*"; exit 1; }
grep -q '^MESSAGE=bus line$' <<<"$found" || fail "tagged line"
grep -q '^CATEGORY=Nwkbus$' <<<"$found" || fail "category Nwkbus"
grep -q '^CATEGORY=General$' <<<"$found" || fail "category General"
grep -q '^PRIORITY=3$' <<<"$found" || fail "error priority"
grep -q '^MESSAGE=verbose line$' <<<"$found" && fail "verbose line must be dropped"
echo "journal backend: ok"
INNER
