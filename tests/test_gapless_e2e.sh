#!/usr/bin/env bash
# The built player with LoopStatus Playlist on a private session bus and a
# private PulseAudio whose null sink's monitor parec records, driven by
# playerctl as a desktop user would:
# 1. a folder of files cut from one frame-counting ramp, a long one and then
#    several shorter than the engine reads ahead (a quarter to half a
#    second): every frame heard once, in order, with no gap at any cut;
# 2. a folder whose second file has another rate and channel count: the
#    pause at each cut is no longer than a stream's start on the server,
#    and the position and the tags turn to the next file when its sound
#    is heard, not when it is read.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_also="rec_pid pulse_pid"
e2e_begin
mkdir -p "$work/pulse" "$work/ramp" "$work/formats"
export PULSE_RUNTIME_PATH=$work/pulse PULSE_SERVER=unix:$work/pulse/native
unset ORVIDS_AUDIO_OUTPUT
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/pulse/native" \
    -L "module-null-sink sink_name=silent" 2>"$work/pulse.log" &
pulse_pid=$!
wait_for 10 pactl info >/dev/null 2>&1 || fail "the private PulseAudio did not start"
pactl set-default-sink silent

# Frames that say where in the ramp they are: the left channel counts up by
# 8 through each 4000 frames, the right channel counts the periods; 16-bit
# stereo at 44.1 kHz, as the null sink plays, so what it hears is what the
# files hold. ramp.py FILE FIRST COUNT writes COUNT frames from FIRST.
cat >"$work/ramp.py" <<'PY'
import struct, sys
path, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
low = -15995
data = b"".join(struct.pack("<hh", low + 8 * (f % 4000), low + 8 * (f // 4000))
                for f in range(first, first + count))
with open(path, "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) +
              b"data" + struct.pack("<I", len(data)) + data)
PY
# runs.py RAW: the runs of consecutive ramp frames heard, "first-last" each.
cat >"$work/runs.py" <<'PY'
import array, sys
s = array.array("h")
s.frombytes(open(sys.argv[1], "rb").read())
low, runs = -15995, []
for i in range(0, len(s) - 1, 2):
    l, r = s[i] - low, s[i + 1] - low
    lq, rq = (l + 4) // 8, (r + 4) // 8
    if l < -2 or r < -2 or abs(l - lq * 8) > 2 or abs(r - rq * 8) > 2 or lq >= 4000:
        continue
    frame = rq * 4000 + lq
    if runs and frame == runs[-1][1] + 1:
        runs[-1][1] = frame
    else:
        runs.append([frame, frame])
# A few frames of something else may read as the ramp's by chance.
print(" ".join("%d-%d" % (a, b) for a, b in runs if b - a >= 16))
PY
# The longest silence in ms between the first sound and the last.
cat >"$work/gap.py" <<'PY'
import array, sys
s = array.array("h")
s.frombytes(open(sys.argv[1], "rb").read())
loud = [i for i, v in enumerate(s[0::2]) if abs(v) > 300]
print("%.1f" % (max((b - a - 1 for a, b in zip(loud, loud[1:])), default=-1) * 1000.0 / 44100))
PY

# 1.5 s, then 0.3, 0.2, 0.4 and 0.25 s, then 2 s.
at=0
n=0
for frames in 66150 13230 8820 17640 11025 88200; do
    n=$((n + 1))
    python3 "$work/ramp.py" "$work/ramp/0$n.wav" "$at" "$frames"
    at=$((at + frames))
done
total=$at
# 1.5 s of the ramp, 1 s of a 22.05 kHz mono tone, the ramp's next 1.5 s.
python3 "$work/ramp.py" "$work/one.wav" 0 66150
python3 "$work/ramp.py" "$work/three.wav" 66150 66150
ffmpeg -loglevel error -i "$work/one.wav" -c copy -metadata title="Stereo One" "$work/formats/1.wav"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=660:duration=1:sample_rate=22050" -ac 1 \
    -metadata title="Mono Two" "$work/formats/2.wav"
ffmpeg -loglevel error -i "$work/three.wav" -c copy -metadata title="Stereo Three" \
    "$work/formats/3.wav"

"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 splash_gone || fail "the splash did not go"
pc() { playerctl --player=orvids_media_player "$@" 2>/dev/null; }
wait_for 20 bash -c "$(declare -f pc); pc status >/dev/null" || fail "playerctl does not see the player"
pc loop Playlist || fail "playerctl loop Playlist failed"

record() {
    parec -d silent.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 \
        >"$work/$1.raw" 2>/dev/null &
    rec_pid=$!
    sleep 0.3
}
stop_recording() {
    sleep 0.3
    kill "$rec_pid"
    wait "$rec_pid" 2>/dev/null || true
    rec_pid=""
}
url_of() { echo "file://$work/$1"; }
playing() { [ "$(pc status)" = Playing ] && [ "$(pc metadata xesam:url)" = "$(url_of "$1")" ]; }
stopped() { [ "$(pc status)" = Stopped ]; }

# 1. The ramp: the last file's start is the cue to stop at its end.
record ramp
pc open "$(url_of ramp/01.wav)" || fail "playerctl open failed"
wait_for 15 playing ramp/06.wav || fail "the ramp's last file did not come: $(pc metadata xesam:url)"
pc loop None
wait_for 10 stopped || fail "the ramp's last file did not stop"
stop_recording
runs=$(python3 "$work/runs.py" "$work/ramp.raw")
read -r first_run _ <<<"$runs"
run_from=${first_run%-*} run_to=${first_run#*-}
# The monitor may miss the first tenth of a second.
[ "$run_from" -le 4410 ] && [ "$run_to" -eq $((total - 1)) ] ||
    fail "the ramp's frames were not all heard in order; heard: $runs (of 0-$((total - 1)))"
[ "$(wc -w <<<"$runs")" -eq 1 ] || fail "more than the ramp was heard: $runs"
echo "ramp: $runs"

# 2. Another format between two files: each turn is seen when it is heard.
pc loop Playlist || fail "playerctl loop Playlist failed"
record formats
pc open "$(url_of formats/1.wav)" || fail "playerctl open failed"
wait_for 10 playing formats/1.wav || fail "formats/1.wav does not play"
# Sampled as it plays: the file, its title and the position, in one call.
: >"$work/samples"
for _ in $(seq 1 200); do
    sample=$(pc metadata --format '{{xesam:url}}|{{xesam:title}}|{{position}}') || true
    echo "$sample" >>"$work/samples"
    [[ "$sample" == *3.wav\|* ]] && break
    sleep 0.02
done
pc loop None
wait_for 10 stopped || fail "formats/3.wav did not stop"
stop_recording
# At each turn a file was shown until near its end (1.5 s, then 1 s) and
# the next from near its start; a turn made when the next file is read, a
# second before it is heard, fails both. (The position is read as it
# stands, the Metadata as last announced: for a moment at a turn the
# position may be the next file's already.)
python3 - "$work/samples" <<'PY' || fail "the turns were not seen as heard: $(cat "$work/samples")"
import sys
rows = [l.strip().split("|") for l in open(sys.argv[1]) if l.count("|") == 2]
rows = [(u.rsplit("/", 1)[-1], t, int(p) / 1e6) for u, t, p in rows if p.isdigit()]
titles = {"1.wav": "Stereo One", "2.wav": "Mono Two", "3.wav": "Stereo Three"}
ends = {"1.wav": 1.5, "2.wav": 1.0}
ok = all(titles.get(f) == t for f, t, _ in rows)
for i, ((f, _, _), (g, _, q)) in enumerate(zip(rows, rows[1:])):
    if f != g:
        shown = max(p for h, _, p in rows[: i + 1] if h == f)
        print("turn %s, shown to %.3f s -> %s at %.3f s" % (f, shown, g, q))
        ok = ok and f in ends and shown >= ends[f] - 0.25 and q <= 0.3
sys.exit(0 if ok and rows[-1][0] == "3.wav" else 1)
PY
# Both ramps whole: the last of a file before another format is heard too.
runs=$(python3 "$work/runs.py" "$work/formats.raw")
read -r one three rest <<<"$runs"
# The first few ms of a stream that starts as another ends may go
# unheard (10 ms or so here): up to 20 ms of either side is let go.
[ "${one#*-}" -ge 65268 ] && [ "${one%-*}" -le 4410 ] && [ "${three%-*}" -le 67032 ] &&
    [ "${three#*-}" -eq 132299 ] && [ -z "$rest" ] ||
    fail "the files on each side of the tone were not heard whole; heard: $runs (of 0-66149 66150-132299)"
echo "formats: $runs"
gap=$(python3 "$work/gap.py" "$work/formats.raw")
echo "formats: the longest pause $gap ms"
# A new stream on the server starts within its latency (the engine asks for
# 100 ms or so) after it is uncorked; what was filled ahead plays at once.
awk -v g="$gap" 'BEGIN { exit !(g >= 0 && g <= 60) }' ||
    fail "a pause of $gap ms at a change of format"
kill -0 "$pid" || fail "the player ended"
echo "gapless e2e: all good"
