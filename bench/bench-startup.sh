#!/usr/bin/env bash
# Splash on screen vs a bare Qt 6 window: median of N runs each, as a ratio.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-15}
here=$(cd "$(dirname "$0")" && pwd)
export XDG_CONFIG_HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d) ORVIDS_AUDIO_OUTPUT=null
median() { sort -n | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
measure() {
    "$here/../tests/run-under-x.sh" --no-wm bash -c "
        for i in \$(seq 1 $runs); do '$build/bench/bench_mapwait' \"\$0\" \"\$@\"; done" "$@"
}
bare=$(measure "Bare Window" "$build/bench/bench_bare_window" | median)
text=$(measure "Bare Window" "$build/bench/bench_bare_window" --text | median)
splash=$(measure "Splash Form" "$build/orvids-media-player" | median)
awk -v b="$bare" -v t="$text" -v s="$splash" 'BEGIN{
    printf "startup: bare Qt window %.1f ms, with one line of text %.1f ms, splash %.1f ms\n", b, t, s
    printf "startup: splash / bare window %.2f (target <= 1.50), splash / window with text %.2f\n", s/b, s/t}'
