#!/usr/bin/env bash
# run_target.sh TARGET SEEDS SCRATCH SECONDS [more libFuzzer flags]
# Fuzzes from the checked-in seeds; new inputs go to SCRATCH, never the seeds.
set -euo pipefail
target=$1 seeds=$2 scratch=$3 seconds=$4
shift 4
mkdir -p "$scratch"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$scratch" "$seeds"
