#!/usr/bin/env bash
# Speed near the machine's limit, every figure against its floor or peer in
# the same run (bench/speed.py says which): the filter on real and synthetic
# pages against iconv, uconv, cat and memcpy; pages in place against the
# safe-replacement floor; small pages with the journal against the floor that
# flushes; --check against enca; undo against its run; peak memory. Run once
# on 2 cores (taskset -c 0,1) and once on all of them.
# Usage: bench/run_speed.sh [--rounds N] [--big-rounds N] [--only LIST];
# BENCH_DIR sets the work folder, SPEED_CORES which runs ("2 all" by default).
# The work is bench/run_bench.sh speed.
exec "$(dirname "$0")/run_bench.sh" speed "$@"
