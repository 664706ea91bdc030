#!/usr/bin/env bash
# Installs the package scripts/package.sh built the way users install it
# (apt-get install ./tarvolin_*.deb), runs both installed programs once, checks
# the manual pages, the completions and the desktop data where they were put,
# and removes the package again. Exits non-zero when any of it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls "$PWD"/build-deb/tarvolin_*.deb)
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

if dpkg-query -W -f='${Status}' tarvolin 2>/dev/null | grep -q "install ok installed"; then
  echo "install_check: tarvolin is installed already; it is left as it is" >&2
  exit 1
fi
home=$(mktemp -d)
trap 'apt_get purge tarvolin >/dev/null; rm -rf "$home"' EXIT
apt_get install "$deb" >/dev/null
export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"

test "$(/usr/bin/tarvolin-recode --version)" = "tarvolin-recode $(dpkg-deb -f "$deb" Version)"
test "$(/usr/bin/tarvolin --version)" = "tarvolin $(dpkg-deb -f "$deb" Version)"
printf '<meta charset=koi8-r>\n<p>\xF0\xD2\xC9\xD7\xC5\xD4\n' | /usr/bin/tarvolin-recode --to utf-8 - |
  grep -q 'Привет'
# The window starts offscreen and stays up until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/tarvolin || status=$?
test "$status" = 124

test -s /usr/share/bash-completion/completions/tarvolin-recode
test -s /usr/share/zsh/vendor-completions/_tarvolin-recode
test -s /usr/share/fish/vendor_completions.d/tarvolin-recode.fish
man -w tarvolin-recode >/dev/null
man -w tarvolin >/dev/null
man -w -L ru tarvolin | grep -q '/ru/'
desktop-file-validate /usr/share/applications/tarvolin.desktop
appstreamcli validate --no-net /usr/share/metainfo/*tarvolin*.metainfo.xml >/dev/null
for size in 16 22 24 32 48 64 96 128 256 512; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/tarvolin.png"
done

apt_get purge tarvolin >/dev/null
trap 'rm -rf "$home"' EXIT
test ! -e /usr/bin/tarvolin-recode
echo "install_check: $(basename "$deb") installed, ran and was removed"
