#!/usr/bin/env bash
# The player beside the lightest peer, into one private PulseAudio's null
# sink (a silent output that keeps real time): the 60 s MP3 played by the
# player, libmpv alone and Audacious, a 40-minute FLAC album file by the
# player and Audacious, both players idle (started without a file), and a
# MIDI file by the player against its own MP3 run; RUNS interleaved runs,
# medians with ranges, and each figure as the median of the per-run ratios
# to Audacious (to the MP3 for MIDI). Only the players' own processes are
# counted, not the sound server's. First sound is the time from the launch
# with the file to the first loud samples on the null sink's monitor, as
# parec records them; a first window is the time from the launch without
# a file to the window mapped on the X server. PLAYER=path runs another build. SMAPS=folder keeps
# the last run's /proc/PID/smaps of the player (mp3, idle, midi) and of
# Audacious (mp3, idle) there, and prints the player's memory per mapping.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_needs "pulseaudio, pulseaudio-utils, audacious" pulseaudio pactl parec audacious
bench_begin "$@"
seconds=${SECONDS_PLAYED:-8}
runs=${RUNS:-5}
bench_pulse
bench_tune "$work"
bench_album "$work"
bench_song "$work"

measure=$here/measure.sh
loop() {
    # Audacious's first start scans its plugins and writes its settings:
    # one run of it, not counted, before the measured ones.
    bash "$measure" warmup 1 audacious "$work/tune.mp3" >/dev/null
    for i in $(seq 1 "$runs"); do
        # The last run keeps the smaps, when asked to.
        keep() { if [ -n "${SMAPS:-}" ] && [ "$i" = "$runs" ]; then echo "--smaps $SMAPS/$1.smaps"; fi; }
        p=$(bash "$measure" player "$seconds" $(keep player) "$player" "$work/tune.mp3")
        d=$(BENCH_AO=pulse bash "$measure" decoder "$seconds" "$build/bench/bench_mpv_decoder" "$work/tune.mp3")
        a=$(bash "$measure" audacious "$seconds" $(keep audacious) audacious "$work/tune.mp3")
        pf=$(bash "$measure" playerflac "$seconds" "$player" "$work/album.flac")
        af=$(bash "$measure" audaciousflac "$seconds" audacious "$work/album.flac")
        pi=$(bash "$measure" playeridle "$seconds" $(keep idle) "$player")
        ai=$(bash "$measure" audaciousidle "$seconds" $(keep audaciousidle) audacious)
        pm=$(bash "$measure" playermidi "$seconds" $(keep midi) "$player" "$work/song.mid")
        printf '%s\n' "$p" "$d" "$a" "$pf" "$af" "$pi" "$ai" "$pm"
        bench_ratio toaudacious "$p" "$a"
        bench_ratio todecoder "$p" "$d"
        bench_ratio flactoaudacious "$pf" "$af"
        bench_ratio idletoaudacious "$pi" "$ai"
        bench_ratio miditomp3 "$pm" "$p"
        sp=$(bench_first_sound "$player" "$work/tune.mp3")
        sa=$(bench_first_sound audacious "$work/tune.mp3")
        fp=$(bench_first_sound "$player" "$work/album.flac")
        fa=$(bench_first_sound audacious "$work/album.flac")
        mp=$(bench_first_sound "$player" "$work/song.mid")
        echo "soundmp3 $sp $sa $(awk -v p="$sp" -v a="$sa" 'BEGIN {print p / a}')"
        echo "soundflac $fp $fa $(awk -v p="$fp" -v a="$fa" 'BEGIN {print p / a}')"
        echo "soundmidi $mp $sp $(awk -v m="$mp" -v p="$sp" 'BEGIN {print m / p}')"
        # First windows, launched without a file: Audacious's main window
        # (its title names the song its playlist holds), the player's splash
        # and its main window.
        wa=$("$build/bench/bench_mapwait" "*Audacious" audacious)
        ws=$("$build/bench/bench_mapwait" "Splash Form" "$player")
        wm=$("$build/bench/bench_mapwait" "Orvid's Media Player" "$player")
        [ -n "$wa" ] && [ -n "$ws" ] && [ -n "$wm" ] &&
            echo "window $wa $ws $wm $(awk -v a="$wa" -v s="$ws" -v m="$wm" 'BEGIN {print s / a, m / a}')"
    done
}
export runs seconds measure player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f bench_ratio bench_first_sound loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" -v s="$seconds" "$bench_report_awk"'
    function row(what, p, a, col, fmt, ratio) {
        return sprintf("%splayer %s, Audacious %s; player / Audacious %s", what, f(p, col, fmt), f(a, col, fmt), f(ratio, col, "%.2f"))
    }
    END {
        printf "peers: into PulseAudio'"'"'s null sink, %d interleaved runs of %d s; median [range]\n", runs, s
        printf "mp3: CPU %% of a core: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", f("player", 2, "%.2f"), f("decoder", 2, "%.2f"), f("audacious", 2, "%.2f"), f("toaudacious", 2, "%.2f")
        printf "mp3: wake-ups/s of the whole process: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", f("player", 7, "%.1f"), f("decoder", 7, "%.1f"), f("audacious", 7, "%.1f"), f("toaudacious", 7, "%.2f")
        printf "mp3: main-thread wake-ups/s: player %s, libmpv alone %s, Audacious %s\n", f("player", 5, "%.1f"), f("decoder", 5, "%.1f"), f("audacious", 5, "%.1f")
        printf "mp3: peak RSS MiB: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 3), mib("decoder", 3), mib("audacious", 3), f("toaudacious", 3, "%.2f")
        printf "mp3: peak USS MiB: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 6), mib("decoder", 6), mib("audacious", 6), f("toaudacious", 6, "%.2f")
        printf "mp3: peak anonymous MiB (heap and stacks): player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 8), mib("decoder", 8), mib("audacious", 8), f("toaudacious", 8, "%.2f")
        printf "mp3: peak PSS MiB (moves with what else runs): player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 4), mib("decoder", 4), mib("audacious", 4), f("toaudacious", 4, "%.2f")
        printf "flac album: CPU %% of a core: %s\n", row("", "playerflac", "audaciousflac", 2, "%.2f", "flactoaudacious")
        printf "flac album: wake-ups/s of the whole process: %s\n", row("", "playerflac", "audaciousflac", 7, "%.1f", "flactoaudacious")
        printf "flac album: peak RSS MiB: player %s, Audacious %s; player / Audacious %s\n", mib("playerflac", 3), mib("audaciousflac", 3), f("flactoaudacious", 3, "%.2f")
        printf "flac album: peak USS MiB: player %s, Audacious %s; player / Audacious %s\n", mib("playerflac", 6), mib("audaciousflac", 6), f("flactoaudacious", 6, "%.2f")
        printf "flac album: peak anonymous MiB: player %s, Audacious %s; player / Audacious %s\n", mib("playerflac", 8), mib("audaciousflac", 8), f("flactoaudacious", 8, "%.2f")
        printf "first sound ms (launch to the first loud samples on the sink'"'"'s monitor): mp3: player %s, Audacious %s; player / Audacious %s\n", f("soundmp3", 2, "%.1f"), f("soundmp3", 3, "%.1f"), f("soundmp3", 4, "%.2f")
        printf "first sound ms: flac album: player %s, Audacious %s; player / Audacious %s\n", f("soundflac", 2, "%.1f"), f("soundflac", 3, "%.1f"), f("soundflac", 4, "%.2f")
        printf "first window ms (launch without a file to the window mapped): Audacious %s, player'"'"'s splash %s, main window %s; splash / Audacious %s, main window / Audacious %s\n", f("window", 2, "%.1f"), f("window", 3, "%.1f"), f("window", 4, "%.1f"), f("window", 5, "%.2f"), f("window", 6, "%.2f")
        printf "idle (no file): RSS MiB: player %s, Audacious %s; player / Audacious %s\n", mib("playeridle", 3), mib("audaciousidle", 3), f("idletoaudacious", 3, "%.2f")
        printf "idle (no file): USS MiB: player %s, Audacious %s; player / Audacious %s\n", mib("playeridle", 6), mib("audaciousidle", 6), f("idletoaudacious", 6, "%.2f")
        printf "idle (no file): wake-ups/s of the whole process: player %s, Audacious %s\n", f("playeridle", 7, "%.1f"), f("audaciousidle", 7, "%.1f")
        printf "midi: peak RSS MiB: player %s; midi / the player'"'"'s mp3 %s\n", mib("playermidi", 3), f("miditomp3", 3, "%.2f")
        printf "midi: CPU %% of a core: player %s; wake-ups/s: %s\n", f("playermidi", 2, "%.2f"), f("playermidi", 7, "%.1f")
        printf "first sound ms: midi: player %s, the player'"'"'s mp3 %s; midi / mp3 %s\n", f("soundmidi", 2, "%.1f"), f("soundmidi", 3, "%.1f"), f("soundmidi", 4, "%.2f")
    }' "$work/stats"
if [ -n "${SMAPS:-}" ]; then
    # RSS per mapping's file (KiB), largest first: the player idle, playing
    # the MP3 and the MIDI file, and Audacious playing the MP3.
    for s in idle player midi audacious; do
        awk '/^[0-9a-f]+-[0-9a-f]+ / { n = split($0, f, " "); name = (n >= 6) ? f[6] : "[anonymous]"; sub(/.*\//, "", name); next }
            /^Rss:/ { rss[name] += $2 }
            END { for (k in rss) print k, rss[k] }' "$SMAPS/$s.smaps" | sort >"$work/$s.t"
    done
    join -a1 -a2 -e0 -o 0,1.2,2.2 "$work/idle.t" "$work/player.t" | join -a1 -a2 -e0 -o 0,1.2,1.3,2.2 - "$work/midi.t" |
        awk 'BEGIN { printf "%-40s %8s %8s %8s\n", "RSS KiB per mapping", "idle", "mp3", "midi" }
            { t2 += $2; t3 += $3; t4 += $4; line[$1] = sprintf("%-40s %8d %8d %8d", $1, $2, $3, $4); key[$1] = $3 }
            END { for (k in line) print key[k], line[k] | "sort -rn | cut -d\" \" -f2- | head -40"; close("sort -rn | cut -d\" \" -f2- | head -40")
                  printf "%-40s %8d %8d %8d\n", "total", t2, t3, t4 }'
fi
