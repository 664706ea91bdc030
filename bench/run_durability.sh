#!/usr/bin/env bash
# What flushing to disk costs (bench/durability.py): 5,000 small pages and 200
# pages of 1 MB, durable by default and with --no-sync, against the floor that
# flushes each file and the one that flushes none, on 2 cores and on all.
# Usage: bench/run_durability.sh [--rounds N] [--today BIN]; BENCH_DIR sets
# the work folder (on the disk to be measured, not a memory file system).
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/var/tmp/tarvolin-bench}
scripts/setup.sh time >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarvolin-recode replace_floor
echo "## 2 cores (taskset -c 0,1)"
taskset -c 0,1 python3 bench/durability.py build-bench/bin "$work" "$@"
echo "## All $(nproc) cores"
python3 bench/durability.py build-bench/bin "$work" "$@"
