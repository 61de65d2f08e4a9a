#!/usr/bin/env bash
# Builds the BMP reader's libFuzzer binary without the rest of the tree and,
# with --run SECONDS, runs it over a copy of the seed corpus.
# Usage: build_fuzz_bmp.sh OUTDIR [--run SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?output folder}
mkdir -p "$out"
qt_flags=$(pkg-config --cflags --libs Qt6Gui)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fPIC -I"$root" \
    "$here/fuzz_bmp.cpp" "$root/skin/bmpreader.cpp" "$root/skin/regionbuilder.cpp" \
    "$root/system/errors.cpp" "$root/system/boundedread.cpp" $qt_flags -o "$out/fuzz_bmp"
if [ "${2:-}" = "--run" ]; then
    mkdir -p "$out/corpus" "$out/crashes"
    cp -n "$here"/bmp_corpus/* "$out/corpus/" 2>/dev/null || true
    "$out/fuzz_bmp" -max_total_time="${3:-600}" -max_len=65536 -rss_limit_mb=4096 \
        -artifact_prefix="$out/crashes/" "$out/corpus"
fi
