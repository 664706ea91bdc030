#!/usr/bin/env bash
# Builds the optimised program into build/bin/ and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/bin/tarvolin "$@"
