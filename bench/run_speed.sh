#!/usr/bin/env bash
# Speed near the machine's limit: the filter on a 100 MB page against iconv and
# cat, large and small pages in place against the safe-replacement floor, and
# peak memory by page count, all in one run (bench/speed.py says more).
# Usage: bench/run_speed.sh [--rounds N] [--only filter,large,small,memory];
# BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/tarvolin-bench}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarvolin-recode replace_floor memcpy_floor
exec python3 bench/speed.py build-bench/bin "$work" "$@"
