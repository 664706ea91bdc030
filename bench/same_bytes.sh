#!/usr/bin/env bash
# Two builds of tarvolin-recode must write the same bytes for real pages: each
# page of the corpus (UTF-8 HTML, also written in Windows-1251 and KOI8-R by
# bench/real_pages.py) is converted in place into every target by both, and
# through the filter, whole and streamed (all pages joined past the 64 MiB a
# page is held whole); every file is then compared byte for byte.
# Usage: bench/same_bytes.sh OLD_BIN_DIR NEW_BIN_DIR [CORPUS]; BENCH_DIR sets
# the work folder. CORPUS defaults to /work/corpora/ru-src.
set -euo pipefail
old=$(cd "$1" && pwd)/tarvolin-recode
new=$(cd "$2" && pwd)/tarvolin-recode
corpus=${3:-/work/corpora/ru-src}
work=${BENCH_DIR:-/tmp/tarvolin-bench}/same-bytes
here=$(cd "$(dirname "$0")" && pwd)
export XDG_STATE_HOME=$work/state
mkdir -p "$work"
pages=$work/pages
if [ ! -d "$pages" ]; then
  python3 "$here/real_pages.py" "$pages" "$corpus" >/dev/null
fi
targets="windows-1251 koi8-r utf-8 ibm866 iso-8859-5 x-mac-cyrillic koi8-u"
differ=0
compared=0
for source in "$pages"/*; do
  from=$(basename "$source")
  for to in $targets; do
    ways=plain
    case $to in windows-1251 | koi8-r) ways="plain letters" ;; esac
    for way in $ways; do
      options=(--to "$to" --quiet --no-journal --recursive)
      [ "$way" = letters ] && options+=(--letters-only)
      for side in old new; do
        rm -rf "$work/$side" && cp -r "$source" "$work/$side"
        binary=$old && [ "$side" = new ] && binary=$new
        # Run from inside the copy, so that the messages name the same paths.
        (cd "$work/$side" && "$binary" "${options[@]}" . >"$work/$side.out" 2>&1) || true
      done
      count=$(find "$work/old" -type f | wc -l)
      compared=$((compared + count))
      if ! diff -r -q "$work/old" "$work/new" >/dev/null || ! cmp -s "$work/old.out" "$work/new.out"; then
        echo "DIFFER: $from -> $to ($way)"
        differ=$((differ + 1))
      fi
    done
  done
  # The filter: one page held whole, and every page joined and repeated past
  # the cap, so that it streams in pieces.
  mapfile -t files < <(find "$source" -type f | sort)
  first=${files[0]}
  joined=$work/joined-$from.htm
  [ -f "$joined" ] || { for _ in 1 2 3 4 5 6; do cat "${files[@]}"; done >"$joined"; }
  for to in $targets; do
    for page in "$first" "$joined"; do
      "$old" --to "$to" - <"$page" >"$work/old.filter" 2>"$work/old.out" || true
      "$new" --to "$to" - <"$page" >"$work/new.filter" 2>"$work/new.out" || true
      compared=$((compared + 1))
      if ! cmp -s "$work/old.filter" "$work/new.filter" || ! cmp -s "$work/old.out" "$work/new.out"; then
        echo "DIFFER: filter $(basename "$page") -> $to"
        differ=$((differ + 1))
      fi
    done
  done
done
echo "$compared outputs compared, $differ differing"
[ "$differ" -eq 0 ]
