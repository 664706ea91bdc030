#!/usr/bin/env bash
# Speed near the machine's limit, every figure against its floor or peer in
# the same run (bench/speed.py says which): the filter on real and synthetic
# pages against iconv, uconv, cat and memcpy; pages in place against the
# safe-replacement floor; small pages with the journal against the floor that
# flushes; --check against enca; undo against its run; peak memory. Run once
# on 2 cores (taskset -c 0,1) and once on all of them.
# Usage: bench/run_speed.sh [--rounds N] [--big-rounds N] [--only LIST];
# BENCH_DIR sets the work folder, SPEED_CORES which runs ("2 all" by default).
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/tarvolin-bench}
scripts/setup.sh enca icu-devtools time >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarvolin-recode replace_floor memcpy_floor
for cores in ${SPEED_CORES:-2 all}; do
  if [ "$cores" = all ]; then
    echo "## All $(nproc) cores"
    python3 bench/speed.py build-bench/bin "$work" "$@"
  else
    echo "## $cores cores (taskset -c 0-$((cores - 1)))"
    taskset -c "0-$((cores - 1))" python3 bench/speed.py build-bench/bin "$work" "$@"
  fi
done
