# Sourced by the bench scripts: a private home for the programs measured,
# and the media they play.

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
