#!/usr/bin/env bash
# Builds tarvolin-recode optimised in build-bench/ and times a run over 20,000
# small pages against its undo (bench/journal_bench.py undo-speed).
# Usage: bench/run_undo.sh [--pages N] [--rounds N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BENCH_BUILD:-build-bench}"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target tarvolin-recode
exec python3 bench/journal_bench.py undo-speed "$BUILD/bin" "${BENCH_DIR:-/tmp/tarvolin-undo}" "$@"
