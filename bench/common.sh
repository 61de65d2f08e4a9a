# Sourced by the bench scripts: a private home for the programs measured,
# and the media they play.

# The script's name, for its messages.
bench_name=$(basename "$0" .sh)
bench_name=${bench_name#bench-}
export bench_name

# The start of a bench: build (the folder given, build/ by default), player
# (PLAYER, or the build's) and a private folder $work with the programs'
# home, removed at exit with the bus and the sound server started in it.
bench_begin() {
    build=$(cd "${1:-build}" && pwd)
    player=${PLAYER:-$build/orvids-media-player}
    work=$(mktemp -d)
    trap bench_cleanup EXIT
    bench_home "$work"
}
bench_cleanup() {
    bench_bus_stop
    bench_pulse_stop
    rm -rf "$work"
}

# bench_begin for a player driven on its MPRIS name: a private bus, and the
# silent output.
bench_begin_on_bus() {
    bench_begin "$@"
    bench_bus "$work"
    export ORVIDS_AUDIO_OUTPUT=null
}

# bench_needs PACKAGES TOOL...: the bench ends here, skipped, when a tool
# is missing.
bench_needs() {
    local packages=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$bench_name: skipped, $tool is missing (Debian packages $packages)"
            exit 0
        fi
    done
}

# A private PulseAudio in $work whose default sink is a null sink, silent (a
# silent output that keeps real time), for what runs after; the player
# plays into it. bench_pulse_stop ends it.
bench_pulse() {
    export PULSE_RUNTIME_PATH=$work/run/pulse PULSE_SERVER=unix:$work/run/pulse/native
    unset ORVIDS_AUDIO_OUTPUT
    mkdir -p "$PULSE_RUNTIME_PATH"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
        -L "module-native-protocol-unix socket=$work/run/pulse/native" \
        -L "module-null-sink sink_name=silent" 2>"$work/pulse.log" &
    bench_pulse_pid=$!
    for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink silent
}
bench_pulse_stop() {
    [ -n "${bench_pulse_pid:-}" ] || return 0
    kill "$bench_pulse_pid" 2>/dev/null || true
    wait "$bench_pulse_pid" 2>/dev/null || true
    bench_pulse_pid=
}

# Milliseconds from launching COMMAND to its first sound on bench_pulse's
# sink (its monitor recorded by parec).
bench_first_sound() {
    local ms
    ms=$(parec -d silent.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 2>/dev/null |
        "$build/bench/bench_firstsound" "$@" || true)
    [ -n "$ms" ] || { echo "$bench_name: no first sound from $*" >&2; return 1; }
    echo "$ms"
}

# The player's MPRIS property given, on the bench's bus.
bench_bus_get() {
    gdbus call --session --timeout 5 --dest org.mpris.MediaPlayer2.orvids_media_player \
        --object-path /org/mpris/MediaPlayer2 --method org.freedesktop.DBus.Properties.Get \
        org.mpris.MediaPlayer2.Player "$1" 2>/dev/null
}
bench_position() { bench_bus_get Position | sed -n 's/.*int64 \(-\{0,1\}[0-9]*\).*/\1/p'; }
# True once FILE is the one playing (within 10 s) and its position moves.
bench_plays() {
    local p0 p1
    for _ in $(seq 1 100); do
        if bench_bus_get PlaybackStatus | grep -q "'Playing'" && bench_bus_get Metadata | grep -qF "/$1'"; then
            p0=$(bench_position)
            sleep 0.4
            p1=$(bench_position)
            [ -n "$p0" ] && [ -n "$p1" ] && [ "$p1" -gt "$p0" ] && return 0
        fi
        sleep 0.1
    done
    echo "$bench_name: $1 did not play" >&2
    return 1
}

# The settings, runtime folder and home under the folder given.
bench_home() {
    export XDG_CONFIG_HOME=$1/config XDG_RUNTIME_DIR=$1/run HOME=$1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# FOLDER/tune.mp3: a 60 s tone at 192 kbit/s.
bench_tune() {
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=60" \
        -c:a libmp3lame -b:a 192k "$1/tune.mp3"
}

# FOLDER/clip.avi: 60 s of 640x360 25 fps MPEG-4 video with sound.
bench_clip() {
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=60" \
        -f lavfi -i "sine=duration=60" -c:v mpeg4 -q:v 4 -c:a libmp3lame "$1/clip.avi"
}

# FOLDER/album.flac: a 40-minute stereo album in one FLAC file, two tones.
bench_album() {
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=330:duration=2400" \
        -f lavfi -i "sine=frequency=495:duration=2400" \
        -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo" -c:a flac "$1/album.flac"
}

# FOLDER/song.mid: a minute of notes, two a second.
bench_song() {
    python3 - "$1/song.mid" <<'PY'
import struct, sys
track = b"".join(bytes([0x00, 0x90, 60 + n % 12, 0x50, 0x60, 0x80, 60 + n % 12, 0x00]) for n in range(120))
track += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
PY
}

# A private session bus for what runs after (its address in
# DBUS_SESSION_BUS_ADDRESS); FOLDER holds its address file and log.
# bench_bus_stop ends it and the services it started.
bench_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$1/bus.address" 2>"$1/bus.log" &
    bench_bus_pid=$!
    for _ in $(seq 1 100); do [ -s "$1/bus.address" ] && break; sleep 0.05; done
    [ -s "$1/bus.address" ] || { echo "bench: dbus-daemon did not start" >&2; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$1/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
}
bench_bus_stop() {
    [ -n "${bench_bus_pid:-}" ] || return 0
    local child
    for child in $(ps -o pid= --ppid "$bench_bus_pid"); do kill "$child" 2>/dev/null || true; done
    kill "$bench_bus_pid" 2>/dev/null || true
    wait "$bench_bus_pid" 2>/dev/null || true
    bench_bus_pid=
}

# bench_ratio NAME LINE_A LINE_B: this run's ratios of two lines of
# measure.sh, A / B column by column (main-thread wake-ups as A - B).
bench_ratio() {
    awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        d = 1e-9
        printf "%s %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", n, x[2] / (y[2] + d), x[3] / (y[3] + d), x[4] / (y[4] + d),
            x[5] - y[5], x[6] / (y[6] + d), x[7] / (y[7] + d), x[8] / (y[8] + d) }'
}

# An awk library for the reports: after reading stats.awk's output,
# f(NAME, COL, FMT) is "median [min-max]" and mib(NAME, COL) the same of KiB
# in MiB.
bench_report_awk='
    { m[$1, $2] = $3; lo[$1, $2] = $4; hi[$1, $2] = $5 }
    function f(name, col, fmt) { return sprintf(fmt " [" fmt "-" fmt "]", m[name, col], lo[name, col], hi[name, col]) }
    function mib(name, col) { return sprintf("%.1f [%.1f-%.1f]", m[name, col] / 1024, lo[name, col] / 1024, hi[name, col] / 1024) }'
