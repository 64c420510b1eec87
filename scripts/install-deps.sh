#!/usr/bin/env bash
# Installs the Debian packages PEMLA needs. Safe to run again.
#   install-deps.sh           what building and running the program needs (make run)
#   install-deps.sh --test    that and what the tests need (make test)
#   --list                    prints the packages instead of installing them
set -euo pipefail

# Building and running the program.
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  # The quickest linker for the large test programs; gold (binutils) stays the fallback.
  lld
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libqt6sql6-mysql libgl-dev
  qt6-multimedia-dev tango-icon-theme
  # A mono face that Qt finds fixed-pitch, for the typewriter fonts.
  fonts-dejavu-core
  libcurl4-openssl-dev zlib1g-dev libzip-dev nettle-dev libxlsxwriter-dev libfreexl-dev
  # The MariaDB client library's header: the build checks against it what the program hands the
  # library beneath Qt's driver.
  libmariadb-dev
)

# The tests: GoogleTest, the MariaDB server and the Python servers as test peers, pandas and NumPy
# as the benchmarks' peers, clang with its fuzzer runtime, a virtual display for screenshots, and
# the spreadsheet engine the recalculation tests drive.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  mariadb-server mariadb-client unzip
  python3 python3-pyftpdlib python3-openssl python3-xlrd python3-openpyxl python3-pandas python3-numpy
  # The report benchmark's peer writes its workbooks with xlsxwriter.
  python3-xlsxwriter
  clang libclang-rt-14-dev
  # CI checks every source against .clang-format.
  clang-format
  xvfb xauth xdotool
  # The window manager the frame tests run under.
  openbox
  # The spreadsheet engine that recalculates workbooks; PEMLA runs without it.
  libreoffice-calc-nogui
)

list=0
for arg in "$@"; do
  case "$arg" in
    --test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    --list) list=1 ;;
    *) echo "usage: $0 [--test] [--list]" >&2; exit 2 ;;
  esac
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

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
