#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the program's own sources
# (not the tests or benchmarks), from the compile commands of a configured
# and built folder. Exits non-zero on any finding.
#   scripts/tidy.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure first (make configure)" >&2
    exit 1
fi
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$runner" ]; then
    echo "tidy: run-clang-tidy is missing (apt-get install clang-tidy)" >&2
    exit 1
fi
# Each file as an anchored pattern of its absolute path.
mapfile -t files < <(git ls-files '*.cpp' | grep -v -E '^(tests|bench)/' |
    sed -e "s|^|^$PWD/|" -e 's|\.|\\.|g' -e 's|$|$|')
"$runner" -quiet -p "$build" -j "$jobs" "${files[@]}"
