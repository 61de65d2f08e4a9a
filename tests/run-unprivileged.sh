#!/usr/bin/env bash
# Runs a test program as an unprivileged user, for the cases that root
# passes by its privilege alone (a mode-000 file is readable to root, and
# every folder enterable). As root the program runs under setpriv as
# nobody; as anyone else, as that user. Either way it gets a private home
# that the user owns, and a skipped case fails the run.
#   run-unprivileged.sh PROGRAM [ARGS...]
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
as_user=()
if [ "$(id -u)" = 0 ]; then
    chown -R nobody:nogroup "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
log=$(mktemp)
trap 'rm -rf "$work" "$log"' EXIT
status=0
"${as_user[@]}" "$@" >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" != 0 ]; then
    exit "$status"
fi
if grep -q '^SKIP' "$log"; then
    echo "run-unprivileged: a case was skipped although the run is unprivileged" >&2
    exit 1
fi
