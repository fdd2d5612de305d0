#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root). Quiet when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3 git
  nlohmann-json3-dev libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  libbenchmark-dev zlib1g-dev
  # The Windows programs under Wine on a virtual display (tests/wine); the screenshot as PNG.
  wine wine64 fonts-wine xvfb xdotool x11-apps netpbm
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

# Wine's packages are optional: without them the Wine tests report as skipped, with the reason.
wine_packages=" wine wine64 fonts-wine xvfb xdotool x11-apps netpbm "
required=()
for p in "${missing[@]}"; do
  [[ $wine_packages == *" $p "* ]] || required+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || ((${#required[@]} == 0)) || exit 1
  if ! apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    ((${#required[@]} == 0)) || apt-get install -y -qq --no-install-recommends "${required[@]}"
    echo "Wine could not be installed; the Wine tests will report as skipped"
  fi
fi
