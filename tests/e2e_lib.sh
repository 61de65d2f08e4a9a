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
