#!/bin/sh
# Installs the Debian packages Quillfield needs to build, run and test.
# Only what is missing is installed, so a second run costs a few dpkg queries.
set -eu

PACKAGES="build-essential cmake pkg-config clang libclang-rt-14-dev
libsdl2-dev libsdl2-image-dev libx11-dev libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev
libcups2-dev libsodium-dev libarchive-dev libicu-dev libssl-dev
libcurl4-openssl-dev libxml2-dev libsqlite3-dev libsecret-1-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool x11-utils imagemagick poppler-utils xdg-utils desktop-file-utils
cups-daemon cups-client locales python3 python3-vobject abook keepassxc
radicale xandikos vdirsyncer apache2-utils dbus gnome-keyring
fonts-liberation fonts-dejavu-core fonts-noto-core fonts-noto-cjk"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
