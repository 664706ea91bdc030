#!/usr/bin/env bash
# Builds the optimised tarvolin-recode in build-bench/ and runs
# bench/typography.py: every page decoded and compared before and after in all
# six directions, then timed against the byte maps alone (--letters-only).
# Usage: bench/run_typography.sh [--pages N] [--rounds N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarvolin-recode replace_floor
exec python3 bench/typography.py build-bench/bin "${BENCH_DIR:-/tmp/tarvolin-bench}" "$@"
