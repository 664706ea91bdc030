#!/usr/bin/env bash
# Times rewriting references to renamed files on typical pages, next to a copy
# of the same pages. Builds in Release in build-bench/.
# Usage: bench/run_links.sh [files in the run]   (2,000 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target link_rewrite_bench
build-bench/bin/link_rewrite_bench "$@"
