#!/usr/bin/env bash
# The region builder against one plain pass over the same pixels and against
# QRegion(QBitmap): RUNS interleaved runs of bench_region (each figure in a
# run the median of REPS repeats), medians with ranges, each run's ratios.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
for _ in $(seq 1 "$runs"); do
    line=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$build/bench/bench_region")
    read -r rects plain build_ms both qt <<<"$line"
    echo "rects $rects"
    echo "times $plain $build_ms $both $qt"
    awk -v p="$plain" -v b="$build_ms" -v r="$both" -v q="$qt" 'BEGIN { print "ratio", b / p, r / q }'
done | awk -f "$here/stats.awk" | awk -v runs="$runs" "$bench_report_awk"'
    END {
        printf "region: 4096x4096 noisy skin, %d rectangles, %d interleaved runs; median [range]\n", m["rects", 2], runs
        printf "region: plain pass %s ms, BuildRegion %s ms, BuildRegion+QRegion %s ms, QRegion(QBitmap) %s ms\n", f("times", 2, "%.1f"), f("times", 3, "%.1f"), f("times", 4, "%.1f"), f("times", 5, "%.1f")
        printf "region: BuildRegion / plain pass %s; BuildRegion+QRegion / QRegion(QBitmap) %s\n", f("ratio", 2, "%.2f"), f("ratio", 3, "%.2f")
    }'
