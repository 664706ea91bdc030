#!/usr/bin/env bash
# Builds the optimised programs and the benchmark's own in build-bench/, makes
# the corpus (once) and times every contender on fresh copies of it.
# Usage: bench/run.sh [--rounds N] [--pages N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh recode time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
exec python3 bench/bench.py build-bench/bin "${BENCH_DIR:-/tmp/tarvolin-bench}" "$@"
