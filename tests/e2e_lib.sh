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
