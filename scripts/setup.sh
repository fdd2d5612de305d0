#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root). Quiet when all are there.
set -euo pipefail

required=(
  cmake ninja-build g++ python3 git
  nlohmann-json3-dev libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  libbenchmark-dev zlib1g-dev
  clang-14 libclang-rt-14-dev
)
# The Windows programs under Wine on a virtual display (tests/wine), the screenshot as PNG.
# Optional: without them the Wine tests report as skipped, with the reason.
optional=(wine wine64 fonts-wine xvfb xdotool x11-apps netpbm)

not_installed() {
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done
}
mapfile -t need < <(not_installed "${required[@]}")
mapfile -t want < <(not_installed "${optional[@]}")

if ((${#need[@]} + ${#want[@]})); then
  echo "Installing: ${need[*]} ${want[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || ((${#need[@]} == 0)) || exit 1
  if ! apt-get install -y -qq --no-install-recommends "${need[@]}" "${want[@]}"; then
    ((${#need[@]} == 0)) || apt-get install -y -qq --no-install-recommends "${need[@]}"
    echo "Wine could not be installed; the Wine tests will report as skipped"
  fi
fi
