#!/usr/bin/env bash
# Runs every fuzz target for as long as asked: scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs collect in build-fuzz/fuzz/scratch/; a crash leaves its input in
# the current folder (crash-*), to be mended and kept as a seed in fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/setup.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOLIN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ls fuzz/corpus)
fi
for t in "${targets[@]}"; do
  echo "== $t for ${seconds}s"
  fuzz/run_target.sh "build-fuzz/bin/$t" "fuzz/corpus/$t" "build-fuzz/fuzz/scratch/$t" "$seconds"
done
