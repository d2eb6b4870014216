#!/usr/bin/env bash
# Installs with apt-get everything the build, the tests and the programs need.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libminizip-dev libjpeg-dev libqrencode-dev libpng-dev
  p7zip-full
  libcurl4-openssl-dev libssl-dev
  # The SFTP tests run their own sshd on loopback; the package's service is never started by them.
  openssh-server
  # The FTP tests run their own FTP server (tests/testkit/ftp_server.py) on loopback.
  python3-pyftpdlib
  # The download tests run their own web server (tests/testkit/http_server.py) on loopback, with
  # a certificate that openssl makes for the test.
  python3 openssl
  libcairo2-dev
  libcrypt-dev
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtk-3-dev
  libx11-dev libxtst-dev libxdamage-dev xvfb xauth x11-utils xdotool netpbm
  # A window test that finds a real program stuck shows where each of its threads is (gdb).
  gdb
  # The race-day tests move rimbo32's clock on by minutes (libfaketime's preload library).
  faketime
  # Liberation Sans stands in for Arial, the face the printed lists are laid out for.
  fonts-dejavu-core fonts-liberation
  alsa-utils libnotify-bin
  xdg-utils
  zbar-tools poppler-utils
  # The fuzz targets (scripts/fuzz.sh): clang, and libFuzzer with clang's sanitizer runtimes.
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
