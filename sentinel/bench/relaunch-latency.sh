#!/usr/bin/env bash
# How long the daemon takes from the GUI app's death to issuing its relaunch: the real daemon
# and the signed GUI stand-in from a build folder, a stand-in for sudo that notes the time it
# was started. Prints each run and the median, in milliseconds.
#   sentinel/bench/relaunch-latency.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
runs="${2:-20}"
work="$(mktemp -d)"
trap 'kill "${daemon:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

export BM_XPC_DIR="$work/xpc"
export BM_CODESIGN_ANCHORS="$build/devcerts/root.pem"
export BM_SUDO_PATH="$here/../../tests/integration/sentinel/fake-sudo.sh"
export BM_FAKE_SUDO_LOG="$work/sudo.log"
export BM_FAKE_SUDO_STAMP="$work/stamps"
export BM_LOG_BACKEND=stderr
app="$build/Brindlemesh.app/Contents/MacOS/Brindlemesh"

"$build/Brindlemesh.app/Contents/Library/LaunchDaemons/bmsentineld" 2> "$work/daemon.log" &
daemon=$!
for _ in $(seq 100); do [ -S "$BM_XPC_DIR/brindlemesh.nwk.indie.bmsentineld" ] && break; sleep 0.05; done

results=()
for i in $(seq "$runs"); do
    "$app" > "$work/app.out" 2>&1 &
    pid=$!
    for _ in $(seq 200); do grep -q 'sentinel: configured' "$work/app.out" && break; sleep 0.01; done
    t0=$(date +%s%N)
    kill -9 "$pid"
    for _ in $(seq 500); do [ "$(wc -l < "$BM_FAKE_SUDO_STAMP" 2>/dev/null || echo 0)" -ge "$i" ] && break; sleep 0.01; done
    t1=$(tail -n 1 "$BM_FAKE_SUDO_STAMP")
    wait "$pid" 2>/dev/null || true
    ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
    results+=("$ms")
    echo "run $i: $ms ms"
done
printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.2f ms, min %.2f ms, max %.2f ms over %d runs\n", v[int((NR + 1) / 2)], v[1], v[NR], NR }'
