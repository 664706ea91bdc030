#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage with debhelper and
# CMake) from a copy of the tree, so that the tree itself stays as it is, and
# checks it with lintian: no error and no warning may stand. Leaves
# build-deb/tarvolin_<version>_<arch>.deb and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

out=build-deb
rm -rf "$out"
mkdir -p "$out/tarvolin"
tar --exclude='./build*' --exclude='./.git' -cf - . | tar -xf - -C "$out/tarvolin"
(cd "$out/tarvolin" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
  { tail -n 40 "$out/build.log"; exit 1; }
deb=$(ls "$out"/tarvolin_*.deb)
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "$deb"
