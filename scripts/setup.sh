#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and is missing.
# Runs as root on Debian 12; does nothing when everything is there.
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libgtest-dev xdg-utils
          fonts-dejavu-core clang libclang-rt-14-dev libxxhash-dev nlohmann-json3-dev scdoc
          build-essential debhelper lintian desktop-file-utils appstream man-db zsh fish
          libicu-dev apache2 libapache2-mod-php chromium e2fsprogs "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
