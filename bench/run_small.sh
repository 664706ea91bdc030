#!/usr/bin/env bash
# Builds the optimised programs in build-bench/ and runs bench/small_pages.py:
# small pages against the safe-replacement floor, a second run against cat,
# the window's batch, xargs -P over folders, and the filter in MB/s against cat.
# Usage: bench/run_small.sh [--rounds N] [--pages N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target tarvolin-recode replace_floor window_batch_driver
exec python3 bench/small_pages.py build-bench/bin "${BENCH_DIR:-/tmp/tarvolin-bench}" "$@"
