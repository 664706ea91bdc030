#!/usr/bin/env bash
# How well double-decoded text is repaired, and that clean text is never
# touched: pages built from real Russian documentation (Debian packages, not
# the detector's table source), clean and damaged in every known pairing,
# through the program's finder. BENCH_DIR sets the work folder; extra
# arguments go to bench/mojibake_accuracy.py (--clean N, --damaged N, --failures FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/tarvolin-bench}
sources=$work/mojibake-sources
if [ ! -d "$sources/usr" ]; then
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download gimp-help-ru doublecmd-help-ru aptitude-doc-ru maint-guide-ru \
    debian-faq-ru developers-reference-ru)
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$sources"; done
  rm -rf "$debs"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target mojibake_bench tarvolin-recode
exec python3 bench/mojibake_accuracy.py build-bench/bin "$work" "$sources/usr" "$@"
