#!/usr/bin/env bash
# A folder of 10,000 files: the file list's reading against a plain QDir
# listing, and showing it in the file list widget against a plain QListView.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${FILES:-10000}
runs=${RUNS:-9}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && seq -f "track %05g.mp3" 1 "$files" | xargs -d '\n' touch)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$dir}
read -r count qdir reading plain widget step < <("$build/bench/bench_browser" "$dir" "$runs")
awk -v n="$count" -v q="$qdir" -v r="$reading" -v p="$plain" -v w="$widget" -v s="$step" 'BEGIN{
    printf "browser: %d files: QDir listing %.1f ms, file list reading %.1f ms (ratio %.2f)\n", n, q, r, r/q
    printf "browser: shown: plain QListView %.1f ms, file list widget %.1f ms (ratio %.2f); one step %.2f ms\n", p, w, w/p, s
}'
