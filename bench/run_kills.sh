#!/usr/bin/env bash
# Builds tarvolin-recode optimised in build-bench/ and kills it at random
# moments over hard-linked pages (bench/journal_bench.py kills); prints the
# kill count and what the journal put back. No cut or lost page may be left.
# Usage: bench/run_kills.sh [--kills N] [--seed N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BENCH_BUILD:-build-bench}"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target tarvolin-recode
exec python3 bench/journal_bench.py kills "$BUILD/bin" "${BENCH_DIR:-/tmp/tarvolin-kills}" "$@"
