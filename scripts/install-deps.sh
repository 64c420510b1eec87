#!/usr/bin/env bash
# Installs every Debian package that PEMLA's build and tests need. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libqt6sql6-mysql libgl-dev
  libcurl4-openssl-dev zlib1g-dev libzip-dev nettle-dev libxlsxwriter-dev libfreexl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  mariadb-server mariadb-client unzip
  python3 python3-pyftpdlib python3-xlrd python3-openpyxl
  clang libclang-rt-14-dev
  xvfb xauth
  # The spreadsheet engine that recalculates workbooks; PEMLA runs without it.
  libreoffice-calc-nogui
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
