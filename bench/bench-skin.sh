#!/usr/bin/env bash
# The region builder against one plain pass over the same pixels and against
# QRegion(QBitmap), as ratios measured in the same run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) "$build/bench/bench_region"
