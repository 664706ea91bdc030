#!/usr/bin/env bash
# The content detector's accuracy and speed on Russian text it was not built
# from: the Russian fortunes, the Debian FAQ and the Debian developers'
# reference in Russian, unpacked from their Debian packages to /tmp/ru-test.
# Usage: bench/run_detect.sh [--pages N] [--excerpts N] [--seed S]
set -euo pipefail
cd "$(dirname "$0")/.."
test_text=/tmp/ru-test
if [ ! -d "$test_text/usr/share/games/fortunes/ru" ]; then
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download fortunes-ru debian-faq-ru developers-reference-ru)
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$test_text"; done
  rm -rf "$debs"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target detect_bench
records=$(mktemp --suffix=.records)
trap 'rm -f "$records"' EXIT
python3 bench/detect_accuracy.py --records "$records" "$@" build-bench/bin/detect_bench
build-bench/bin/detect_bench speed "$records" 9
