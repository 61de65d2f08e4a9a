#!/usr/bin/env bash
# Playback cost, RUNS interleaved runs of each program, medians with ranges,
# and each figure as the median of the per-run ratios to its reference:
#  - a 60 s MP3 played silently: the player against libmpv alone (the same
#    decoding, no player): CPU, wake-ups per second (the whole process's and
#    the main thread's), peak RSS, USS and PSS; and a bare Qt window as the
#    floor of a Qt program;
#  - a 640x360 25 fps MPEG-4 AVI in the display window: the player against
#    mpv --vo=x11 drawing into a window of the same size;
#  - what the player's memory is, per library, playing the MP3, and what of
#    it the first open adds to the idle player.
# PLAYER=path runs another build of the player against the same references.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
player=${PLAYER:-$build/orvids-media-player}
seconds=${SECONDS_PLAYED:-8}
runs=${RUNS:-5}
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v mpv >/dev/null; then
    echo "playback: the video reference needs the mpv program (Debian package mpv)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/common.sh"
bench_home "$work"
export ORVIDS_AUDIO_OUTPUT=null
bench_tune "$work"
bench_clip "$work"

measure=$here/measure.sh
mpv_x11=(mpv --no-config --vo=x11 --ao=null --geometry=245x184 --no-keepaspect-window
    --no-keepaspect --no-osc --no-input-default-bindings --really-quiet "$work/clip.avi")
loop() {
    for i in $(seq 1 "$runs"); do
        smaps=/dev/null
        [ "$i" = "$runs" ] && smaps=$work/player.smaps
        p=$(bash "$measure" player "$seconds" --smaps "$smaps" "$player" "$work/tune.mp3")
        d=$(bash "$measure" decoder "$seconds" "$build/bench/bench_mpv_decoder" "$work/tune.mp3")
        b=$(bash "$measure" bare "$seconds" "$build/bench/bench_bare_window")
        v=$(bash "$measure" video "$seconds" "$player" "$work/clip.avi")
        x=$(bash "$measure" mpvx11 "$seconds" "${mpv_x11[@]}")
        printf '%s\n' "$p" "$d" "$b" "$v" "$x"
        if [ "$i" = "$runs" ]; then
            bash "$measure" idle "$seconds" --smaps "$work/idle.smaps" "$player" >/dev/null
        fi
        # Ratios of this run: player / libmpv alone, and video / mpv --vo=x11.
        bench_ratio mp3ratio "$p" "$d"
        bench_ratio videoratio "$v" "$x"
    done
}
export runs seconds measure player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -p mpv_x11); $(declare -f bench_ratio loop); loop" \
    >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" -v s="$seconds" "$bench_report_awk"'
    END {
        printf "playback: %d interleaved runs of %d s; median [range]\n", runs, s
        printf "mp3: CPU %% of a core: player %s, libmpv alone %s; ratio %s\n", f("player", 2, "%.2f"), f("decoder", 2, "%.2f"), f("mp3ratio", 2, "%.2f")
        printf "mp3: wake-ups/s of the whole process: player %s, libmpv alone %s, bare Qt window %s; player / libmpv %s\n", f("player", 7, "%.1f"), f("decoder", 7, "%.1f"), f("bare", 7, "%.1f"), f("mp3ratio", 7, "%.2f")
        printf "mp3: main-thread wake-ups/s: player %s, libmpv alone %s; difference %s\n", f("player", 5, "%.1f"), f("decoder", 5, "%.1f"), f("mp3ratio", 5, "%.1f")
        printf "mp3: peak RSS MiB: player %s, libmpv alone %s, bare Qt window %s; player / libmpv %s\n", mib("player", 3), mib("decoder", 3), mib("bare", 3), f("mp3ratio", 3, "%.2f")
        printf "mp3: peak USS MiB: player %s, libmpv alone %s, bare Qt window %s; player / libmpv %s\n", mib("player", 6), mib("decoder", 6), mib("bare", 6), f("mp3ratio", 6, "%.2f")
        printf "mp3: peak anonymous MiB (heap and stacks): player %s, libmpv alone %s, bare Qt window %s; player / libmpv %s\n", mib("player", 8), mib("decoder", 8), mib("bare", 8), f("mp3ratio", 8, "%.2f")
        printf "mp3: peak PSS MiB (moves with what else runs): player %s, libmpv alone %s, bare Qt window %s; player / libmpv %s\n", mib("player", 4), mib("decoder", 4), mib("bare", 4), f("mp3ratio", 4, "%.2f")
        printf "video: CPU %% of a core: player %s, mpv --vo=x11 %s; ratio %s\n", f("video", 2, "%.2f"), f("mpvx11", 2, "%.2f"), f("videoratio", 2, "%.2f")
        printf "video: wake-ups/s of the whole process: player %s, mpv --vo=x11 %s; ratio %s\n", f("video", 7, "%.1f"), f("mpvx11", 7, "%.1f"), f("videoratio", 7, "%.2f")
        printf "video: peak RSS MiB: player %s, mpv --vo=x11 %s; ratio %s\n", mib("video", 3), mib("mpvx11", 3), f("videoratio", 3, "%.2f")
        printf "video: peak USS MiB: player %s, mpv --vo=x11 %s; ratio %s\n", mib("video", 6), mib("mpvx11", 6), f("videoratio", 6, "%.2f")
        printf "video: peak anonymous MiB: player %s, mpv --vo=x11 %s; ratio %s\n", mib("video", 8), mib("mpvx11", 8), f("videoratio", 8, "%.2f")
        printf "video: peak PSS MiB (moves with what else runs): player %s, mpv --vo=x11 %s; ratio %s\n", mib("video", 4), mib("mpvx11", 4), f("videoratio", 4, "%.2f")
    }' "$work/stats"
# The player's memory playing the MP3 (last run), per mapping's file, and
# what the first open added to the idle player's.
per_file='
    /^[0-9a-f]+-[0-9a-f]+ / { n = split($0, f, " "); name = (n >= 6) ? f[6] : "[anonymous]"; sub(/.*\//, "", name); next }
    /^Rss:/ { rss[name] += $2 }
    /^Pss:/ { pss[name] += $2 }
    END { for (k in rss) print k, rss[k], pss[k] }'
awk "$per_file" "$work/idle.smaps" | sort >"$work/idle.t"
awk "$per_file" "$work/player.smaps" | sort >"$work/player.t"
join -a2 -e0 -o 0,1.2,1.3,2.2,2.3 "$work/idle.t" "$work/player.t" | awk '
    { dr = $4 - $2; dp = $5 - $3; tr += dr; tp += dp; if (dr > 0) line[$1] = sprintf("%8d %8d  %s", dr, dp, $1) }
    END {
        printf "memory the first open adds (idle player -> playing the mp3), KiB: RSS %d, PSS %d\n", tr, tp
        for (k in line) print line[k] | "sort -rn | head -20"
    }'
awk '
    /^[0-9a-f]+-[0-9a-f]+ / { n = split($0, f, " "); name = (n >= 6) ? f[6] : "[anonymous]"; sub(/.*\//, "", name); next }
    /^Rss:/ { rss[name] += $2; trss += $2 }
    /^Pss:/ { pss[name] += $2; tpss += $2 }
    END {
        printf "memory playing the mp3, per mapping (KiB): total RSS %d, PSS %d\n", trss, tpss
        for (k in rss) printf "%8d %8d  %s\n", rss[k], pss[k], k | "sort -rn | head -25"
    }' "$work/player.smaps"
