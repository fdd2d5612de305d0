#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root). Quiet when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3 git
  nlohmann-json3-dev libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  libbenchmark-dev zlib1g-dev
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
