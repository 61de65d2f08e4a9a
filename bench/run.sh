#!/usr/bin/env bash
# Runs every benchmark script bench/*.sh against the build folder given.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for b in "$here"/bench-*.sh; do
    [ -e "$b" ] || continue
    echo "== $(basename "$b")"
    bash "$b" "$build"
done
