#!/usr/bin/env bash
# Real Russian pages read the same after conversion in all six directions:
# the LibreOffice help, the Debian FAQ and the Debian developers' reference in
# Russian (UTF-8 HTML from their Debian packages), each also written in
# Windows-1251 and KOI8-R, are converted by tarvolin-recode to every target and
# compared by bench/typography.py, which also times them against the floor.
# Usage: bench/run_real_pages.sh [--rounds N]; BENCH_DIR sets the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-/tmp/tarvolin-bench}
sources=$work/real-sources
if [ ! -d "$sources/usr/share/libreoffice/help/ru" ]; then
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download libreoffice-help-ru debian-faq-ru developers-reference-ru)
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$sources"; done
  rm -rf "$debs"
fi
corpus=$work/real-pages
if [ ! -d "$corpus" ]; then
  python3 bench/real_pages.py "$corpus" "$sources/usr/share/libreoffice/help/ru" \
    "$sources/usr/share/doc/debian/FAQ/ru" "$sources/usr/share/doc/developers-reference-ru"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarvolin-recode replace_floor
exec python3 bench/typography.py build-bench/bin "$work" --corpus "$corpus" "$@"
