#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and runs them offscreen.
# Usage: bench/run.sh [megabytes]   (a 50 MB page by default)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target document_bench
QT_QPA_PLATFORM=offscreen build-bench/bin/document_bench "$@"
