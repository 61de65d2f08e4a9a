#!/usr/bin/env bash
# A video's first sound: the time from launching the player with a video to
# the first loud samples on a private PulseAudio's null sink monitor (parec
# records it), beside mpv's own player with its X11 output (--vo=x11) on
# the same file; RUNS interleaved runs, medians with ranges, and the median
# of the per-run ratios. PLAYER=path runs another build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_needs "pulseaudio, pulseaudio-utils, mpv" pulseaudio pactl parec mpv
bench_begin "$@"
runs=${RUNS:-5}
bench_pulse
bench_clip "$work"

loop() {
    for _ in $(seq 1 "$runs"); do
        p=$(bench_first_sound "$player" "$work/clip.avi")
        m=$(bench_first_sound mpv --no-config --vo=x11 --really-quiet "$work/clip.avi")
        echo "sound $p $m $(awk -v p="$p" -v m="$m" 'BEGIN {print p / m}')"
    done
}
export runs player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f bench_first_sound loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" "$bench_report_awk"'
    END {
        printf "videosound: into PulseAudio'"'"'s null sink, %d interleaved runs; median [range]\n", runs
        printf "first sound ms of a video (launch to the first loud samples on the sink'"'"'s monitor): player %s, mpv --vo=x11 %s; player / mpv %s\n",
            f("sound", 2, "%.1f"), f("sound", 3, "%.1f"), f("sound", 4, "%.2f")
    }' "$work/stats"
