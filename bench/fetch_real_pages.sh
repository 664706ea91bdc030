#!/usr/bin/env bash
# Real Russian documentation pages as Debian ships them (UTF-8 HTML with
# attributes on most tags and LF breaks), the source of the real-page
# benchmarks: the HTML of eight -ru documentation packages, unpacked without
# installing them.
# Usage: bench/fetch_real_pages.sh [FOLDER]; FOLDER defaults to
# /work/corpora/ru-src. A folder already holding pages is left as it is.
set -euo pipefail
out=${1:-/work/corpora/ru-src}
packages="gimp-help-ru doublecmd-help-ru aptitude-doc-ru debian-faq-ru maint-guide-ru
  developers-reference-ru ubuntu-packaging-guide-html-ru kicad-doc-ru"
if [ -d "$out" ] && [ -n "$(find "$out" -name '*.html' -print -quit)" ]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get download writes into the current folder, as the _apt user when it can.
chmod 755 "$work"
# shellcheck disable=SC2086
(cd "$work" && apt-get download -q $packages >/dev/null)
for deb in "$work"/*.deb; do
  name=$(basename "$deb" | cut -d_ -f1)
  dpkg-deb -x "$deb" "$work/unpacked"
  mkdir -p "$out/$name"
  find "$work/unpacked" -name '*.html' -type f -exec cp --parents -t "$out/$name" {} +
  rm -rf "$work/unpacked"
done
echo "$(find "$out" -name '*.html' | wc -l) pages in $out"
