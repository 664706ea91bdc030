#!/usr/bin/env bash
# Times the working text on one large page, through the document and through
# the window's viewer, next to cat as the floor. Builds in Release in build-bench/.
# Usage: bench/run_document.sh [megabytes]   (a 50 MB page by default)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target document_bench
QT_QPA_PLATFORM=offscreen build-bench/bin/document_bench "$@"
