#!/usr/bin/env bash
# The splash and the main window on screen against a bare Qt 6 window of
# the splash's size (and one showing a line of text), without and with a
# window manager: RUNS interleaved runs of each, medians with ranges, and
# each run's ratios to the bare window. The main window is what a user waits
# for; the references are main windows too.
# PLAYER=path measures another build of the player against the same references.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
player=${PLAYER:-$build/orvids-media-player}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/common.sh"
bench_home "$work"
export ORVIDS_AUDIO_OUTPUT=null
loop='for i in $(seq 1 "$0"); do
    b=$("$1/bench/bench_mapwait" "Bare Window" "$1/bench/bench_bare_window")
    t=$("$1/bench/bench_mapwait" "Bare Window" "$1/bench/bench_bare_window" --text)
    s=$("$1/bench/bench_mapwait" "Splash Form" "$2")
    m=$("$1/bench/bench_mapwait" "Orvid'"'"'s Media Player" "$2")
    echo "bare $b"; echo "text $t"; echo "splash $s"; echo "main $m"
    awk -v b="$b" -v t="$t" -v s="$s" -v m="$m" "BEGIN { print \"ratio\", s / b, s / t, m / b, m / t }"
done'
for wm in no-wm wm; do
    flag=
    [ "$wm" = no-wm ] && flag=--no-wm
    "$here/../tests/run-under-x.sh" $flag bash -c "$loop" "$runs" "$build" "$player" |
        awk -f "$here/stats.awk" | sort >"$work/$wm"
    awk -v wm="$wm" -v runs="$runs" '
        { m[$1, $2] = $3; lo[$1, $2] = $4; hi[$1, $2] = $5 }
        END {
            printf "startup (%s, %d runs): bare Qt window %.1f ms [%.1f-%.1f], with text %.1f [%.1f-%.1f], splash %.1f [%.1f-%.1f], main window %.1f [%.1f-%.1f]\n", wm, runs,
                m["bare", 2], lo["bare", 2], hi["bare", 2], m["text", 2], lo["text", 2], hi["text", 2],
                m["splash", 2], lo["splash", 2], hi["splash", 2], m["main", 2], lo["main", 2], hi["main", 2]
            printf "startup (%s): splash / bare window %.2f [%.2f-%.2f], splash / window with text %.2f [%.2f-%.2f]\n", wm,
                m["ratio", 2], lo["ratio", 2], hi["ratio", 2], m["ratio", 3], lo["ratio", 3], hi["ratio", 3]
            printf "startup (%s): main window / bare window %.2f [%.2f-%.2f], main window / window with text %.2f [%.2f-%.2f]\n", wm,
                m["ratio", 4], lo["ratio", 4], hi["ratio", 4], m["ratio", 5], lo["ratio", 5], hi["ratio", 5]
        }' "$work/$wm"
done
