#!/bin/sh
# Installs the Debian 12 packages Quorlet needs to build, run and test. Idempotent: quiet and
# quick when everything is already there. Run as root (or through sudo).
set -eu

PACKAGES="
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-qpa-plugins libgl-dev
    libqt6svg6
    libreoffice-writer libreoffice-dev fonts-dejavu-core fonts-crosextra-carlito
    cups cups-ipp-utils printer-driver-cups-pdf poppler-utils
    xvfb xauth xdotool x11-utils
    glabels-data libqt6sql6-sqlite qtkeychain-qt6-dev gnome-keyring dbus-daemon libsecret-tools
    curl openssl procps
    dpkg-dev file
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
