#!/usr/bin/env bash
# The content detector's accuracy and speed on Russian text it was not built
# from: the Russian fortunes, the Debian FAQ and the Debian developers'
# reference in Russian, unpacked from their Debian packages to /tmp/ru-test,
# and the Ukrainian help of Double Commander (for KOI8-U) in /tmp/uk-test.
# Then the false alarms on this system's HTML documentation (English and other
# non-Russian UTF-8 pages): the detector alone, and tarvolin-recode's --check
# and --detect on the pages that declare UTF-8.
# Usage: bench/run_detect.sh [--pages N] [--excerpts N] [--seed S]
set -euo pipefail
cd "$(dirname "$0")/.."
unpack() {  # unpack FOLDER PACKAGE...
  local folder=$1 debs
  shift
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download "$@")
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$folder"; done
  rm -rf "$debs"
}
[ -d /tmp/ru-test/usr/share/games/fortunes/ru ] ||
  unpack /tmp/ru-test fortunes-ru debian-faq-ru developers-reference-ru
[ -d /tmp/uk-test/usr/share/doublecmd/doc/uk ] || unpack /tmp/uk-test doublecmd-help-uk
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_BENCH=ON -DTARVOLIN_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target detect_bench tarvolin-recode
records=$(mktemp --suffix=.records)
pages=$(mktemp -d)
trap 'rm -rf "$records" "$pages"' EXIT
python3 bench/detect_accuracy.py --records "$records" "$@" build-bench/bin/detect_bench
build-bench/bin/detect_bench speed "$records" 9

# The system's UTF-8 pages that declare it, copied: --check may call none a
# mismatch, and --detect --to utf-8 may write no byte other than a run without
# it writes (every run writes CR LF line breaks).
n=0
while IFS= read -r -d '' page; do
  if grep -qiE 'charset=["'"'"']?utf-?8' "$page" && iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 &&
    LC_ALL=C grep -q '[^[:print:][:space:]]' "$page"; then
    n=$((n + 1))
    cp "$page" "$pages/$n.html"
  fi
done < <(find /usr/share/doc -name '*.htm*' -type f -print0)
cp -r "$pages" "$pages.detect"
trap 'rm -rf "$records" "$pages" "$pages.detect"' EXIT
recode=build-bench/bin/tarvolin-recode
mismatches=$("$recode" --check "$pages" | grep -c '^mismatch' || true)
"$recode" --no-journal --to utf-8 "$pages" >/dev/null
"$recode" --no-journal --detect --to utf-8 "$pages.detect" >/dev/null
changed=$( (diff -rq "$pages" "$pages.detect" || true) | wc -l)
echo "UTF-8 pages declaring UTF-8 under /usr/share/doc: $n; --check mismatch: $mismatches;" \
  "pages --detect --to utf-8 writes otherwise than without it: $changed"
