#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.4-dev
  libsqlite3-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libssl-dev uuid-dev
  libzip-dev zipcmp zipmerge ziptool
  libstb-dev libpng-dev
  libprotobuf-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libsndfile1-dev
  libsdl2-dev libx11-dev libxtst-dev xvfb
  clang libclang-rt-14-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
