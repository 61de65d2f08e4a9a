#!/usr/bin/env bash
# A folder of 10,000 files: the file list's reading against a plain QDir
# listing, and showing it in the file list widget against a plain QListView.
# RUNS interleaved runs of bench_browser (each figure in a run the median of
# REPS repeats), medians with ranges, and each run's ratios.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
files=${FILES:-10000}
runs=${RUNS:-7}
reps=${REPS:-3}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/files"
(cd "$dir/files" && seq -f "track %05g.mp3" 1 "$files" | xargs -d '\n' touch)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$dir}
source "$here/common.sh"
for _ in $(seq 1 "$runs"); do
    line=$("$build/bench/bench_browser" "$dir/files" "$reps")
    read -r count qdir reading plain widget step <<<"$line"
    echo "count $count"
    echo "times $qdir $reading $plain $widget $step"
    awk -v q="$qdir" -v r="$reading" -v p="$plain" -v w="$widget" 'BEGIN { print "ratio", r / q, w / p }'
done | awk -f "$here/stats.awk" | awk -v runs="$runs" "$bench_report_awk"'
    END {
        printf "browser: %d files, %d interleaved runs; median [range]\n", m["count", 2], runs
        printf "browser: QDir listing %s ms, file list reading %s ms; ratio %s\n", f("times", 2, "%.1f"), f("times", 3, "%.1f"), f("ratio", 2, "%.2f")
        printf "browser: shown: plain QListView %s ms, file list widget %s ms; ratio %s; one step %s ms\n", f("times", 4, "%.1f"), f("times", 5, "%.1f"), f("ratio", 3, "%.2f"), f("times", 6, "%.2f")
    }'
