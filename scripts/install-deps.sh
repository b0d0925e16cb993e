#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Does nothing when everything is there; otherwise runs apt-get update once and installs what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ make pkg-config
  # libraries
  qt6-base-dev libicu-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libssl-dev
  fonts-dejavu-core
  # Qt's dialogs in Norwegian: lrelease builds the Bokmål texts, Qt's Nynorsk file backs them
  qt6-l10n-tools qt6-translations-l10n
  # tests: the real FTP server, its TLS and the certificates the tests make
  python3 python3-pyftpdlib python3-openssl openssl
  # benchmarks: word lists from real dictionaries, the peer tools, peak-memory measurement
  hunspell-no hunspell-en-us hunspell-de-de wnorwegian wamerican coreutils curl time
  # installing and packaging: the manual page, the menu entry's check, the Debian package and its lint
  help2man desktop-file-utils dpkg-dev lintian
  # fuzzing: clang with its libFuzzer and sanitizer run-times
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
