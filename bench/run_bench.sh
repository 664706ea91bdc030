#!/usr/bin/env bash
# Builds what a benchmark needs, optimised, in build-bench/ (BENCH_BUILD sets
# another folder) and runs it; BENCH_DIR sets the work folder.
#   bench/run_bench.sh NAME [ARGUMENTS...]
# NAME (its arguments):
#   corpus      larger pages against GNU recode and the floors (bench.py: --rounds N --pages N)
#   small       small pages, the window's batch, xargs -P, the filter (small_pages.py)
#   speed       every speed figure against its floor or peer, on 2 cores and on all
#               (speed.py: --rounds N --big-rounds N --only LIST; SPEED_CORES="2 all")
#   typography  every page read the same in all six directions (typography.py)
#   real-pages  the same on real Russian documentation pages (typography.py --corpus)
#   document    the working text on one large page (document_bench: [megabytes])
#   links       rewriting references to renamed files (link_rewrite_bench: [files])
#   mojibake    the finder of text decoded twice on real pages (mojibake_accuracy.py)
#   detect      the content detector's accuracy and speed, and its false alarms (detect_accuracy.py)
#   undo        a run over small pages against its undo (journal_bench.py undo-speed)
#   kills       killed runs and what the journal puts back (journal_bench.py kills)
#   power-cut   the power-cut harness over more pages (the test build: [BUILD_DIR] [PAGES])
#   durability  flushing against the floor that flushes, on 2 cores and on all
#               (durability.py: --rounds N --today BIN; BENCH_DIR on the disk measured)
#   list        the window's memory and times with 100,000 listed pages, on 2 cores and on
#               all (window_list.py: --rounds N --pages N --before BIN)
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: bench/run_bench.sh NAME [ARGUMENTS...] (see the head of this file)}
shift
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-/tmp/tarvolin-bench}

# build TARGET...: the optimised build of the targets.
build() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON \
    >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@"
}

# unpack FOLDER PACKAGE...: the Debian packages' files under FOLDER.
unpack() {
  local folder=$1 debs
  shift
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download "$@")
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$folder"; done
  rm -rf "$debs"
}

# on_cores COMMAND...: once on 2 cores, once on all (SPEED_CORES says which).
on_cores() {
  for cores in ${SPEED_CORES:-2 all}; do
    if [ "$cores" = all ]; then
      echo "## All $(nproc) cores"
      "$@"
    else
      echo "## $cores cores (taskset -c 0-$((cores - 1)))"
      taskset -c "0-$((cores - 1))" "$@"
    fi
  done
}

# The system's UTF-8 pages that declare it: --check may call none a mismatch,
# and --detect --to utf-8 may write no byte other than a run without it writes.
detect_false_alarms() {
  local recode=$build/bin/tarvolin-recode pages n=0 mismatches changed
  pages=$(mktemp -d)
  trap 'rm -rf "$pages" "$pages.detect"' RETURN
  while IFS= read -r -d '' page; do
    if grep -qiE 'charset=["'"'"']?utf-?8' "$page" && iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 &&
      LC_ALL=C grep -q '[^[:print:][:space:]]' "$page"; then
      n=$((n + 1))
      cp "$page" "$pages/$n.html"
    fi
  done < <(find /usr/share/doc -name '*.htm*' -type f -print0)
  cp -r "$pages" "$pages.detect"
  mismatches=$("$recode" --check "$pages" | grep -c '^mismatch' || true)
  "$recode" --no-journal --to utf-8 "$pages" >/dev/null
  "$recode" --no-journal --detect --to utf-8 "$pages.detect" >/dev/null
  changed=$( (diff -rq "$pages" "$pages.detect" || true) | wc -l)
  echo "UTF-8 pages declaring UTF-8 under /usr/share/doc: $n; --check mismatch: $mismatches;" \
    "pages --detect --to utf-8 writes otherwise than without it: $changed"
}

case $name in
  corpus)
    scripts/setup.sh recode time
    build all
    exec python3 bench/bench.py "$build/bin" "$work" "$@"
    ;;
  small)
    build tarvolin-recode replace_floor window_batch_driver
    exec python3 bench/small_pages.py "$build/bin" "$work" "$@"
    ;;
  speed)
    scripts/setup.sh enca icu-devtools time >/dev/null
    build tarvolin-recode replace_floor memcpy_floor
    on_cores python3 bench/speed.py "$build/bin" "$work" "$@"
    ;;
  typography)
    build tarvolin-recode replace_floor
    exec python3 bench/typography.py "$build/bin" "$work" "$@"
    ;;
  real-pages)
    sources=$work/real-sources
    [ -d "$sources/usr/share/libreoffice/help/ru" ] ||
      unpack "$sources" libreoffice-help-ru debian-faq-ru developers-reference-ru
    corpus=$work/real-pages
    [ -d "$corpus" ] || python3 bench/real_pages.py "$corpus" \
      "$sources/usr/share/libreoffice/help/ru" "$sources/usr/share/doc/debian/FAQ/ru" \
      "$sources/usr/share/doc/developers-reference-ru"
    build tarvolin-recode replace_floor
    exec python3 bench/typography.py "$build/bin" "$work" --corpus "$corpus" "$@"
    ;;
  document)
    build document_bench
    QT_QPA_PLATFORM=offscreen exec "$build/bin/document_bench" "$@"
    ;;
  links)
    build link_rewrite_bench
    exec "$build/bin/link_rewrite_bench" "$@"
    ;;
  mojibake)
    sources=$work/mojibake-sources
    [ -d "$sources/usr" ] || unpack "$sources" gimp-help-ru doublecmd-help-ru aptitude-doc-ru \
      maint-guide-ru debian-faq-ru developers-reference-ru
    build mojibake_bench tarvolin-recode
    exec python3 bench/mojibake_accuracy.py "$build/bin" "$work" "$sources/usr" "$@"
    ;;
  detect)
    # Russian text the detector was not built from, and Ukrainian for KOI8-U.
    [ -d /tmp/ru-test/usr/share/games/fortunes/ru ] ||
      unpack /tmp/ru-test fortunes-ru debian-faq-ru developers-reference-ru
    [ -d /tmp/uk-test/usr/share/doublecmd/doc/uk ] || unpack /tmp/uk-test doublecmd-help-uk
    # The peers, read beside the detector on the same samples.
    scripts/setup.sh libuchardet0 libenca0 python3-chardet python3-charset-normalizer nodejs \
      node-jschardet >/dev/null
    build detect_bench tarvolin-recode
    records=$(mktemp --suffix=.records)
    trap 'rm -f "$records"' EXIT
    python3 bench/detect_accuracy.py --records "$records" "$@" "$build/bin/detect_bench"
    "$build/bin/detect_bench" speed "$records" 9
    detect_false_alarms
    # Debian's Python, where python3-chardet and python3-charset-normalizer are.
    /usr/bin/python3 bench/detect_peers.py "$build/bin/detect_bench" "$records"
    ;;
  list)
    scripts/setup.sh time >/dev/null
    build tarvolin-recode window_list_driver
    exec python3 bench/window_list.py "$build/bin" "$work" "$@"
    ;;
  durability)
    scripts/setup.sh time >/dev/null
    build tarvolin-recode replace_floor
    on_cores python3 bench/durability.py "$build/bin" "$work" "$@"
    ;;
  undo)
    build tarvolin-recode
    exec python3 bench/journal_bench.py undo-speed "$build/bin" "${BENCH_DIR:-/tmp/tarvolin-undo}" "$@"
    ;;
  kills)
    build tarvolin-recode
    exec python3 bench/journal_bench.py kills "$build/bin" "${BENCH_DIR:-/tmp/tarvolin-kills}" "$@"
    ;;
  power-cut)
    tests=${1:-build-test}
    pages=${2:-40}
    cmake --build "$tests" --target power_cut_slow_test >/dev/null
    POWER_CUT_PAGES=$pages "$tests/bin/power_cut_slow_test" --gtest_filter='PowerCut.Convert*' |
      grep -E '^cut points|OK|FAILED'
    ;;
  *)
    echo "bench/run_bench.sh: no benchmark '$name' (see the head of this file)" >&2
    exit 2
    ;;
esac
