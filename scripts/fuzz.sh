#!/usr/bin/env bash
# Runs every fuzz target for as long as asked: scripts/fuzz.sh [SECONDS] [TARGET...]
# Extra libFuzzer flags go in FUZZ_FLAGS (say, FUZZ_FLAGS=-runs=10000000).
# Built in build-fuzz-long/ under UndefinedBehaviorSanitizer; FUZZ_ASAN=ON adds
# AddressSanitizer at a few times the cost. New inputs collect in
# build-fuzz-long/scratch/; a crash leaves its input in the current folder
# (crash-*), to be mended and kept as a seed in fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/setup.sh
cmake -S . -B build-fuzz-long -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DTARVOLIN_FUZZ=ON -DTARVOLIN_FUZZ_ASAN="${FUZZ_ASAN:-OFF}" >/dev/null
cmake --build build-fuzz-long -j"$(nproc)"
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls fuzz/corpus)
fi
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s"
  # shellcheck disable=SC2086
  fuzz/run_target.sh "build-fuzz-long/bin/$t" "fuzz/corpus/$t" "build-fuzz-long/scratch/$t" \
    "$seconds" ${FUZZ_FLAGS:-}
done
