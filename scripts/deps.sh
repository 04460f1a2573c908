#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillstone needs.
# Skips apt-get when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev libsimpleini-dev mdbtools mdbtools-dev
  qt6-base-dev libgl-dev fonts-dejavu-core
  fonts-noto-core   # the other interface font of the window tests
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
)

# Node.js runs the independent Access-file reader in the tests; a machine
# that has it already (from any source) keeps its own.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
