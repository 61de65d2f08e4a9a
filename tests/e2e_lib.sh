# Helpers for the scripts that drive the built player under Xvfb.
# Source it: . "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

# True while a window whose name matches the pattern is shown.
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
splash_gone() { ! shown '^Splash Form$'; }

# An install from the build rewrites its install manifest: keep_manifest
# BUILD TMP sets a copy aside, restore_manifest puts it back as it was (or
# removes the one the test's install wrote).
keep_manifest() {
    manifest=$1/install_manifest.txt
    saved_manifest=""
    if [ -f "$manifest" ]; then saved_manifest=$2/manifest.saved; cp -p "$manifest" "$saved_manifest"; fi
}
restore_manifest() {
    if [ -n "$saved_manifest" ]; then cp -p "$saved_manifest" "$manifest"; else rm -f "$manifest"; fi
}

# Starts a private session bus in the folder $work and exports its address;
# its pid is bus_pid, for the caller's cleanup to end. Uses the caller's fail.
start_private_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/address" &
    bus_pid=$!
    wait_for 10 test -s "$work/address" || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
    export DBUS_SESSION_BUS_ADDRESS
}

# The start of a script that drives the built player ($program, from
# OMP_PROGRAM, on the bus as $name) on a private session bus: a private
# folder $work, which is the current folder from then on, removed at exit
# with all that e2e_cleanup ends.
e2e_begin() {
    program=${OMP_PROGRAM:?}
    name=org.mpris.MediaPlayer2.orvids_media_player
    work=$(mktemp -d)
    trap e2e_cleanup EXIT
    cd "$work"
    start_private_bus
}

# At exit: the player ($pid) and every process whose pid is in a variable
# named in $e2e_also are killed, the stall file system unmounted and ended,
# the bus ended, the folder removed.
e2e_cleanup() {
    local v
    for v in pid ${e2e_also:-}; do
        [ -n "${!v:-}" ] && kill -KILL "${!v}" 2>/dev/null || true
    done
    if [ -n "${fs_pid:-}" ]; then
        fusermount3 -u -z "$work/mnt" 2>/dev/null || true
        kill -KILL "$fs_pid" 2>/dev/null || true
    fi
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}

# Fails the script with what the player and the stall file system logged.
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    [ -f "$work/fs.log" ] && sed 's/^/  stallfs: /' "$work/fs.log" >&2
    exit 1
}

# Mounts $work/src on $work/mnt through tools/stallfs.py, its stalls named
# in $work/control, and waits until the file given shows there.
mount_stallfs() {
    /usr/bin/python3 "${OMP_SOURCE_DIR:?}/tests/tools/stallfs.py" "$work/mnt" \
        -o "source=$work/src,control=$work/control" -f >"$work/fs.log" 2>&1 &
    fs_pid=$!
    wait_for 10 test -f "$work/mnt/$1" ||
        fail "the FUSE file system did not mount (needs /dev/fuse, fuse3, python3-fuse)"
}

# The player launched with the arguments given (its output in out.log and
# err.log, its pid in pid), once its main window (wid) is shown and the
# splash has gone.
start_player() {
    "$program" "$@" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
    wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
    wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
    wait_for 20 splash_gone || fail "the splash did not go"
}

# Whether the player owns its MPRIS name ($name), and calls to its object:
# each must be answered within $call_timeout seconds (30 unless the script
# sets it).
on_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true
}
wait_on_bus() { wait_for 20 on_bus || fail "the player did not take its bus name"; }
call() {
    gdbus call --session --timeout "${call_timeout:-30}" --dest "$name" \
        --object-path /org/mpris/MediaPlayer2 "$@"
}
property() { call --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
set_property() {
    call --method org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player "$1" "$2"
}

# Closes each box beside the main window (captioned as it or "Error") with
# Return; fails when they do not go.
dismiss_boxes() {
    local box
    for _ in $(seq 1 40); do
        box=$({ xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null | grep -vx "$wid" || true
                xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true; } | head -n1)
        [ -n "$box" ] || return 0
        xdotool windowactivate --sync "$box" 2>/dev/null || true
        xdotool key Return
        sleep 0.2
    done
    fail "the boxes did not go"
}
